// Replaces one file again and again, as a program saving its game after every shot does, until
// it is killed:
//   atomic_writer PATH
// Each content is one letter repeated, the letters in turn, of a size that changes each time, so
// that a mix of two contents, a cut one or an empty one shows. Prints "ready" once the first is
// whole.
#include "store/atomic_file.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() != 2) {
        return 1;
    }
    for (int round = 0;; ++round) {
        const char letter = static_cast<char>('a' + round % 26);
        const QByteArray bytes(256 * 1024 + (round % 7) * 4096, letter);
        if (const QString error = store::writeAtomically(arguments[1], bytes); !error.isEmpty()) {
            std::fprintf(stderr, "%s\n", qPrintable(error));
            return 1;
        }
        if (round == 0) {
            std::printf("ready\n");
            std::fflush(stdout);
        }
    }
}
