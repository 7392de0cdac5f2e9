// What a screen reader sees of the window. Qt's defaults describe it poorly: a plain top-level
// widget is a "client" area (AT-SPI filler) rather than a window, a QFrame is a "border" (AT-SPI
// frame, announced as a window of its own) and a label offers its text only as its name. The
// factory installed here gives the window the window role, the picture box the image role, and
// every label the text interface a screen reader reads text through; everything else keeps Qt's
// own description.
#pragma once

namespace vantorel::ui {

// Installs the factory for the whole process; later calls do nothing.
void InstallAccessibility();

}  // namespace vantorel::ui
