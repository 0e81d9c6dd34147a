/*
 * Turns the program's arguments into either a CommandLine to run with or a Failure to print and
 * exit with, words the failure to listen, and fits the process's limit on open files to the games
 * asked for. Parsing gathers values into one ServerOptions and lets a mistake surface only at the
 * end, so nothing half-read leaves parseCommandLine(). The file limit is handled in two layers:
 * planFileLimit() only computes from the numbers it is given, while fitFileLimit() reads the real
 * limit, acts on the plan and plans again when the system refuses. Failures and warnings come back
 * as text; printing them is left to the caller.
 */
#include "opponent/options.h"

#include "store/atomic_file.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <limits>
#include <optional>

namespace opponent {
namespace {

Failure usageError(const QString& message) {
    return {QCoreApplication::applicationName() + ": " + message, ExitUsage};
}

} // namespace

std::variant<CommandLine, Failure> parseCommandLine(const QStringList& arguments) {
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Plays the server's side of a Veltarin game against every client that "
                       "connects. Prints one line per finished game.\n"
                       "Stops on SIGINT or SIGTERM with exit status 0; a bad command line gives "
                       "1, a port it cannot listen on 2."));
    parser.addHelpOption();
    parser.addVersionOption();
    // A default-built ServerOptions supplies the parser's default values, so an option the user
    // left out still yields text that number() can read below. The help texts of think-ms and
    // max-games spell their defaults out, so a new default in ServerOptions has to be written
    // there too.
    const ServerOptions defaults;
    parser.addOptions({
        {"port", QString("TCP port to listen on (default %1).").arg(defaults.port), "N",
         QString::number(defaults.port)},
        {"listen", "Address to listen on (default: every IPv4 and IPv6 address).", "ADDRESS"},
        {"seed", "Seed for reproducible fleets and shots (default: random).", "N"},
        {"level",
         QStringLiteral("How well it plays, from %1 (a beginner) to %2 (its best; the default).")
             .arg(ai::MinLevel)
             .arg(ai::MaxLevel),
         "N", QString::number(defaults.level)},
        {"think-ms",
         "Pause before each shot in milliseconds, varied by up to a fifth either way "
         "(default 700).",
         "N", QString::number(defaults.think.count())},
        {"gap-ms",
         QStringLiteral("Least time between two writes, such as two shot reports, in "
                        "milliseconds (default %1).")
             .arg(defaults.gap.count()),
         "N", QString::number(defaults.gap.count())},
        {"max-games", "Games played at once; more clients are closed (default 64).", "N",
         QString::number(defaults.maxGames)},
        {"announce", "Announce the games on the LAN through avahi-daemon (DNS-SD), so that "
                     "clients list them; not with a loopback --listen address."},
        {"state-dir",
         "Folder where the games are kept, so that a client goes on with its game after the "
         "program was stopped or killed; an empty DIR keeps none (default: "
         "$XDG_STATE_HOME/veltarin/opponent, that is ~/.local/state/veltarin/opponent).",
         "DIR"},
        {"lifeline",
         "Stop once the pipe whose read end is the open descriptor FD has no writer left (the "
         "programs that started this one are gone).",
         "FD"},
        {"verbose", "Log connections and every message to standard error."},
    });
    // parse() only reports a mistake, where process() would print it and end the program itself;
    // this way the caller gets a Failure like any other. An unknown option beside --help is
    // therefore refused here, before the help is printed.
    if (!parser.parse(arguments)) {
        return usageError(parser.errorText());
    }
    if (parser.isSet("version") || parser.isSet("help") || parser.isSet("help-all")) {
        // Only process() can print --help-all, Qt's own options included; it exits.
        parser.process(arguments);
    }
    if (!parser.positionalArguments().isEmpty()) {
        return usageError(QStringLiteral("unexpected argument \"%1\"; see --help")
                              .arg(parser.positionalArguments().first()));
    }

    // Every value is read; the first mistake, in the order --help lists them, is the one named.
    std::optional<Failure> refused;
    const auto refuse = [&refused](const QString& message) {
        if (!refused) {
            refused = usageError(message);
        }
    };
    // Reads an option as a whole number within min..max. A bad value is noted through refuse() and
    // still returned, so callers may cast it without a check: --port 70000 becomes 4464 as a
    // quint16, but the refusal recorded here keeps that command from being returned.
    const auto number = [&parser, &refuse](const QString& option, quint64 max,
                                           quint64 min = 0) -> quint64 {
        bool ok = false;
        const quint64 value = parser.value(option).toULongLong(&ok);
        if (!ok || value < min || value > max) {
            // The user's text goes in last, since a chained arg() would otherwise fill a marker
            // such as %4 found inside it.
            refuse(QStringLiteral("--%1 takes a whole number from %2 to %3, not \"%4\"")
                       .arg(option)
                       .arg(min)
                       .arg(max)
                       .arg(parser.value(option)));
        }
        return value;
    };

    CommandLine command;
    ServerOptions& options = command.server;
    // The upper bounds passed to number() also keep the narrowing casts here and below from losing
    // digits of an accepted value.
    options.port = static_cast<quint16>(number("port", 65535));
    if (parser.isSet("listen")) {
        const QString text = parser.value("listen").trimmed();
        // Without --listen the address stays null, which stands for every IPv4 and IPv6 address.
        if (const std::optional<net::IpAddress> address = net::IpAddress::parse(text)) {
            options.address = *address;
        } else {
            refuse(QStringLiteral("--listen takes an IPv4 or IPv6 address, not \"%1\"").arg(text));
        }
    }
    // This option has no default value, so reading it unasked would refuse an empty text. Left
    // unset, the optional stays empty and the server draws random seeds.
    if (parser.isSet("seed")) {
        options.seed = number("seed", std::numeric_limits<quint64>::max());
    }
    options.level = static_cast<int>(number("level", ai::MaxLevel, ai::MinLevel));
    options.think = std::chrono::milliseconds(number("think-ms", 3'600'000));
    options.gap = std::chrono::milliseconds(number("gap-ms", 10'000));
    options.maxGames = static_cast<int>(number("max-games", 100'000));
    if (parser.isSet("lifeline")) {
        command.lifeline = static_cast<int>(number("lifeline", 65535));
        // F_GETFD reads the descriptor's flags and changes nothing; it fails when the descriptor
        // is not open. The test of refused matters because a value that was no number comes back
        // as 0, and the check would then be made on standard input.
        if (!refused && ::fcntl(command.lifeline, F_GETFD) == -1) {
            refuse(QStringLiteral("--lifeline names no open descriptor: %1")
                       .arg(parser.value("lifeline")));
        }
    }
    // isSet() tells an empty --state-dir, which keeps no games on disk, from a missing one, which
    // takes the default folder. Testing the value for emptiness would merge the two.
    options.stateDir = parser.isSet("state-dir")
                           ? parser.value("state-dir")
                           : QDir(store::stateDirectory()).filePath(QStringLiteral("opponent"));
    command.verbose = parser.isSet("verbose");
    command.announce = parser.isSet("announce");
    if (command.announce && options.address.isLoopback()) {
        // Only this machine reaches a loopback address; the LAN would list a host it cannot join.
        refuse(QStringLiteral("--announce needs an address the LAN reaches, not the loopback "
                              "address %1")
                   .arg(options.address.toString()));
    }
    if (refused) {
        return *refused;
    }
    return command;
}

// Call it after server.listen() has returned false, with the options that server was given: the
// cause is read back from the server, the address and port from `options`.
Failure listenFailure(const Server& server, const ServerOptions& options) {
    QString line = QStringLiteral("%1: cannot listen on %2 port %3: ")
                       .arg(QCoreApplication::applicationName(),
                            options.address.isNull() ? QStringLiteral("all addresses")
                                                     : options.address.toString())
                       .arg(options.port);
    switch (server.listenFailure()) {
    case net::ListenFailure::NoRight:
        line += QStringLiteral("permission denied");
        if (options.port < 1024) {
            line += QStringLiteral(
                        "; ports below 1024 need root or the cap_net_bind_service capability, "
                        "grant it once with: sudo setcap cap_net_bind_service=+ep %1")
                        .arg(QFileInfo(QCoreApplication::applicationFilePath()).absoluteFilePath());
        }
        break;
    case net::ListenFailure::PortTaken:
        line += QStringLiteral("the port is in use by another program");
        break;
    case net::ListenFailure::NoSuchAddress:
        line += QStringLiteral("this machine has no such address");
        break;
    // listen() returns false only for a cause other than None, so None merely shares the answer of
    // Other, the listener's own error text.
    case net::ListenFailure::None:
    case net::ListenFailure::Other:
        line += server.errorString();
        break;
    }
    return {line, ExitCannotListen};
}

// Needed are the games, the files already open and SpareFiles. For 2000 games with 20 files open
// that is 2021: a soft limit of 1024 and a hard one of 4096 give raiseTo 2021 and no warning. With
// a hard limit of 1500, raiseTo is 1500 and the warning says that 1500 - 21 = 1479 games fit.
FileLimitPlan planFileLimit(int maxGames, int openNow, FileLimit limit) {
    // Each term is widened before the sum, so large counts cannot overflow an int, and a negative
    // count is taken as 0.
    const quint64 needed =
        quint64(std::max(maxGames, 0)) + quint64(std::max(openNow, 0)) + quint64(SpareFiles);
    FileLimitPlan plan;
    if (needed <= limit.soft) {
        return plan;
    }
    // Taking the larger of the two limits keeps the result from falling below the soft limit in
    // force, even if `hard` was left at 0.
    const quint64 reached = std::min(needed, std::max(limit.soft, limit.hard));
    if (reached > limit.soft) {
        plan.raiseTo = reached;
    }
    if (reached >= needed) {
        return plan;
    }
    const quint64 besides = needed - quint64(std::max(maxGames, 0));
    // The comparison keeps the unsigned subtraction from wrapping: a limit of 10 with 21 other
    // files gives 0 games.
    const quint64 games = reached > besides ? reached - besides : 0;
    // One arg() call fills every place its marker stands in, so %3 and %5 may be repeated without
    // further arguments.
    plan.warning =
        QStringLiteral(
            "%1: --max-games %2 needs about %3 open files, but the limit is %4: about %5 "
            "games fit, and a client beyond them is closed at once. Lower --max-games "
            "to %5, or raise the limit (ulimit -n %3 in the shell that starts it, or "
            "LimitNOFILE=%3 for a service)")
            .arg(QCoreApplication::applicationName())
            .arg(maxGames)
            .arg(needed)
            .arg(reached)
            .arg(games);
    return plan;
}

namespace {

// The files this process holds open, from /proc; 0 when it cannot be read.
int openFiles() {
    DIR* dir = ::opendir("/proc/self/fd");
    if (dir == nullptr) {
        return 0;
    }
    int count = 0;
    while (const dirent* entry = ::readdir(dir)) {
        // The names that begin with a dot are the entries for the folder itself and its parent;
        // the others stand for one descriptor each.
        count += entry->d_name[0] != '.' ? 1 : 0;
    }
    ::closedir(dir);
    return std::max(count - 1, 0); // the listing's own
}

// An unlimited value becomes the largest quint64, so that planFileLimit() can compare it like any
// other number.
quint64 fromRlimit(rlim_t value) {
    return value == RLIM_INFINITY ? std::numeric_limits<quint64>::max() : quint64(value);
}

} // namespace

// Call it before the first game is accepted, because the files open now are counted on top of
// maxGames. If the limit cannot be read, nothing is changed and no warning is given.
QString fitFileLimit(int maxGames) {
    rlimit current{};
    if (::getrlimit(RLIMIT_NOFILE, &current) != 0) {
        return {};
    }
    const FileLimit limit{fromRlimit(current.rlim_cur), fromRlimit(current.rlim_max)};
    const int open = openFiles();
    FileLimitPlan plan = planFileLimit(maxGames, open, limit);
    // The usual soft limit of 1024 spares programs that wait with select(), which cannot see a
    // descriptor above it; Qt's event loop waits with poll(), so the program may raise it.
    if (plan.raiseTo != 0) {
        // Starting from a copy leaves the hard limit as it was; raising the soft limit up to it
        // needs no privilege.
        rlimit raised = current;
        raised.rlim_cur = rlim_t(plan.raiseTo);
        if (::setrlimit(RLIMIT_NOFILE, &raised) != 0) {
            // With the soft limit passed as the hard one too, the new plan asks for no raise, and
            // its warning counts the games that fit the limit still in force: 1024 with 21 other
            // files gives 1003.
            plan = planFileLimit(maxGames, open, {limit.soft, limit.soft});
        }
    }
    return plan.warning;
}

} // namespace opponent
