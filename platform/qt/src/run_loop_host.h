// Drives the main thread's run loop from Qt's event loop.
//
// The run loop keeps its timers and sources behind one descriptor; Qt watches it and hands
// each readiness to one pass of the loop, also inside the nested event loops of menus,
// drags and modal dialogs, where the mode the backend pushed decides what may fire.
#pragma once

namespace platform::qt {

// Makes Qt's event loop run platform::RunLoop::main(): whenever the loop has work in its
// current mode, Qt calls one pass of it between its own events. Call once on the main
// thread after the QCoreApplication (or QApplication) exists; later calls do nothing. Does
// nothing without an application object. The platform's loop is the thread's only loop;
// here Qt's loop runs and the run loop only hangs off it.
void hostMainRunLoop();

}  // namespace platform::qt
