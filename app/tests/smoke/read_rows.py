#!/usr/bin/python3
# Reads the rows of Quillfold's three lists through the accessibility bus, as a screen
# reader does, and prints one line per row: "<list>|<name>|<kind>". Exits 1 when the
# application or its lists do not show up within the given number of seconds.
import sys
import time

import pyatspi


def find(node, role, found):
    try:
        if node.getRole() == role:
            found.append(node)
        for i in range(node.childCount):
            find(node.getChildAtIndex(i), role, found)
    except Exception:
        pass
    return found


def main():
    deadline = time.time() + float(sys.argv[1] if len(sys.argv) > 1 else 20)
    while time.time() < deadline:
        desktop = pyatspi.Registry.getDesktop(0)
        apps = [desktop.getChildAtIndex(i) for i in range(desktop.childCount)]
        apps = [a for a in apps if a is not None and a.name == "Quillfold"]
        tables = find(apps[0], pyatspi.ROLE_TABLE, []) if apps else []
        if len(tables) == 3:
            for table in tables:
                cells = table.queryTable()
                for row in range(cells.nRows):
                    texts = [cells.getAccessibleAt(row, c) for c in range(cells.nColumns)]
                    name = [c.name for c in texts if c.name not in ("Keyboard layout", "Collection")]
                    kind = [c.name for c in texts if c.name in ("Keyboard layout", "Collection")]
                    print("%s|%s|%s" % (table.name, "".join(name), "".join(kind)))
            return 0
        time.sleep(0.3)
    print("no Quillfold lists on the accessibility bus", file=sys.stderr)
    return 1


sys.exit(main())
