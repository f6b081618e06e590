// Standard icons that are read when they are first needed, not when they are asked for.
//
// Qt's styles build a standard icon by reading every size of its picture at once, and
// reading a PNG file loads every image-format plugin on the way. The menu bar asks for the
// picture of its overflow button as it is made, although that button shows only when the
// window is too narrow for the menus: without deferring, every start-up paid a few
// milliseconds for a picture that is seldom drawn.
#pragma once

namespace platform::qt {

// Makes the application's style hand out standard icons that read their pictures when
// first drawn or measured; everything else stays the style's. The style Qt chose (the
// platform theme's, or the one asked for on the command line) stays underneath. Requires a
// QApplication; later calls do nothing. The QApplication owns the style it installs.
void deferStandardIcons();

}  // namespace platform::qt
