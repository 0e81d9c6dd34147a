// Playing the computer: the window to choose a level, which starts the opponent and the client.
//
//   veltarin-solo [--client PROGRAM] [--opponent PROGRAM]
//
// By default the two programs installed beside this one; ./run names the build tree's.
#include "ui/solo_program.h"

int main(int argc, char* argv[]) {
    return ui::runSolo(argc, argv);
}
