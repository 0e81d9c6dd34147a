// What the client sets on the application before its window exists; shared by the program and
// the start-up benchmark, so the benchmark measures the program's own start.
#pragma once

namespace ui {

// Names the installed desktop entry, so Wayland compositors and docks match the window to it.
void useDesktopEntry();

// Loads Qt's own Russian texts (the line edit's menu, the standard buttons), whatever the
// system's locale: every text the player sees is Russian. Call before the window is built.
// False when the translation is not installed; Qt's English texts then stay.
bool useRussianQtTexts();

} // namespace ui
