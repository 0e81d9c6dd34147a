// Start-up probe: the program of the window for playing the computer (ui::runSolo), with the
// probe watching the window. Nothing is started before «Играть», so the programs beside it need
// not exist.
#include "bench/bench_startup_probe.h"
#include "ui/solo_program.h"
#include "ui/solowindow.h"

#include <memory>

int main(int argc, char* argv[]) {
    std::unique_ptr<ShownProbe> probe;
    return ui::runSolo(
        argc, argv, [&probe](SoloWindow& window) { probe = std::make_unique<ShownProbe>(window); });
}
