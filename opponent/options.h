// The opponent program's command line: what it asks of the server, or the one line that says why
// it is refused, and the one line that says why the server could not listen.
#pragma once

#include "opponent/server.h"

#include <QString>
#include <QStringList>

#include <variant>

namespace opponent {

// Exit statuses the manual page promises; a clean stop on a signal is 0.
constexpr int ExitUsage = 1;
constexpr int ExitCannotListen = 2;

struct CommandLine {
    ServerOptions server;
    bool verbose = false;  // log connections and every message to standard error
    bool announce = false; // announce the games on the LAN (DNS-SD through avahi-daemon)
    // The read end of a pipe whose write ends the programs that started this one hold: once all
    // are closed, however those programs ended, the program stops. -1: none.
    int lifeline = -1;
};

// A line for standard error, the program's name first, and the status to exit with.
struct Failure {
    QString line;
    int exitCode = ExitUsage;
};

// Reads `arguments` (the program's name first, as QCoreApplication::arguments() gives them).
// --help, --help-all and --version are answered by QCommandLineParser itself: it prints them to
// standard output and exits with status 0 from here.
std::variant<CommandLine, Failure> parseCommandLine(const QStringList& arguments);

// Why `server` could not listen where `options` say, with the way to grant the right to a port
// below 1024 when that is what it lacked.
Failure listenFailure(const Server& server, const ServerOptions& options);

// Each game holds an open file, its connection. With too few allowed, the clients beyond are
// closed at once (the server's refusal), so the program checks at start that --max-games fits.
struct FileLimit {
    quint64 soft = 0; // the limit in force
    quint64 hard = 0; // as far as the program may raise it itself
};
struct FileLimitPlan {
    quint64 raiseTo = 0; // the soft limit to set; 0 leaves it as it is
    QString warning;     // for standard error when even that is too low; empty when the games fit
};
// Files open besides the games' and those open before the first: a client beyond --max-games,
// accepted to be closed.
constexpr int SpareFiles = 1;
// What to do for `maxGames` games at once with `openNow` files open before the first.
FileLimitPlan planFileLimit(int maxGames, int openNow, FileLimit limit);
// Reads this process's limit and open files and raises the limit as the plan says; its warning.
QString fitFileLimit(int maxGames);

} // namespace opponent
