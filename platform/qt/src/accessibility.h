// What assistive technologies find of the application: Qt leaves popup windows out of the
// application's accessible children, so a context menu would show on screen but be absent
// from the tree a screen reader walks. Here the open context menus are children of the
// application, as the desktop's own toolkits have them.
#pragma once

class QMenu;

namespace platform::qt {

// Makes the application's accessible object the one that lists open context menus. Call
// before anything asks for that object (the first call on the main thread after the
// QApplication exists); later calls do nothing.
void installAccessibility();

// Tells assistive technologies that `menu`, a parentless menu, now shows as a child of the
// application, or (with `shown` false) that it is going away.
void announceContextMenu(QMenu* menu, bool shown);

}  // namespace platform::qt
