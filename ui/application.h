// What a program sets on the application before its window exists; shared by the client, the
// host and their start-up probes, so the benchmark measures each program's own start.
#pragma once

#include <cstdint>

namespace ui {

// The installed desktop entry a window belongs to: the client's, the host's, or playing the
// computer's.
enum class DesktopEntry : std::uint8_t { Client, Host, Solo };

// Names the desktop entry, so Wayland compositors and docks match the window to it and not to
// the other program's.
void useDesktopEntry(DesktopEntry entry);

// Loads Qt's own Russian texts (the line edit's menu, the standard buttons), whatever the
// system's locale: every text the player sees is Russian. Call before the window is built.
// False when the translation is not installed; Qt's English texts then stay.
bool useRussianQtTexts();

// --verbose: the windows say on standard error what they do without (the sound, when there is
// no sound server or the desktop's event sounds are off); otherwise they print nothing. Set by the
// command line (ui/command_line.h).
void setVerbose(bool on);
bool verbose();

} // namespace ui
