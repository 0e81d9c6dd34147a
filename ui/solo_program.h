// veltarin-solo's program around its window, as a function: the start-up probe of the benchmarks
// runs this same code and only watches the window.
#pragma once

#include <functional>

class SoloWindow;

namespace ui {

// Reads the command line (before the application: --help needs no display), makes the
// application and the window, hands the window to `beforeShow` (when given) just before it is
// shown, and runs until the client window closes. Returns the program's exit status.
int runSolo(int argc, char* argv[], const std::function<void(SoloWindow&)>& beforeShow = {});

} // namespace ui
