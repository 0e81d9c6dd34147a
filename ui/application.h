// What a program sets on the application before its window exists; shared by the client, the
// host and their start-up probes, so the benchmark measures each program's own start.
#pragma once

#include <cstdint>

namespace ui {

// The installed desktop entry a window belongs to: the client's or the host's.
enum class DesktopEntry : std::uint8_t { Client, Host };

// Names the desktop entry, so Wayland compositors and docks match the window to it and not to
// the other program's.
void useDesktopEntry(DesktopEntry entry);

} // namespace ui
