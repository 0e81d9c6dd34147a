// veltarin-opponent: the companion program that plays the server's side of a game against the
// client. This file only reads the command line, starts the server and stops it on a signal.
#include "opponent/server.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFileInfo>
#include <QSocketNotifier>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <limits>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr int ExitUsage = 1;
constexpr int ExitCannotListen = 2;

// The signal handler may only write a byte; the event loop reads it and stops in its own time.
int signalPipe[2] = {-1, -1};

void onSignal(int) {
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(signalPipe[1], &byte, 1);
}

void printLine(std::FILE* stream, const QString& line) {
    std::fputs(line.toLocal8Bit().constData(), stream);
    std::fputc('\n', stream);
    std::fflush(stream); // a pipe is block-buffered; a reader wants each game's line as it ends
}

[[noreturn]] void usageError(const QString& message) {
    printLine(stderr, QCoreApplication::applicationName() + ": " + message);
    std::exit(ExitUsage);
}

quint64 number(const QCommandLineParser& parser, const QString& option, quint64 max) {
    bool ok = false;
    const quint64 value = parser.value(option).toULongLong(&ok);
    if (!ok || value > max) {
        usageError(QStringLiteral("--%1 takes a whole number from 0 to %2, not \"%3\"")
                       .arg(option)
                       .arg(max)
                       .arg(parser.value(option)));
    }
    return value;
}

QString listenFailure(const opponent::Server& server, const QHostAddress& address, quint16 port) {
    QString line = QStringLiteral("%1: cannot listen on %2 port %3: ")
                       .arg(QCoreApplication::applicationName(),
                            address == QHostAddress::Any ? QStringLiteral("all addresses")
                                                         : address.toString())
                       .arg(port);
    switch (server.serverError()) {
    case QAbstractSocket::SocketAccessError:
        line += QStringLiteral("permission denied");
        if (port < 1024) {
            line += QStringLiteral(
                        "; ports below 1024 need root or the cap_net_bind_service capability, "
                        "grant it once with: sudo setcap cap_net_bind_service=+ep %1")
                        .arg(QFileInfo(QCoreApplication::applicationFilePath()).absoluteFilePath());
        }
        break;
    case QAbstractSocket::AddressInUseError:
        line += QStringLiteral("the port is in use by another program");
        break;
    case QAbstractSocket::SocketAddressNotAvailableError:
        line += QStringLiteral("this machine has no such address");
        break;
    default:
        line += server.errorString();
        break;
    }
    return line;
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("veltarin-opponent"));
    QCoreApplication::setApplicationVersion(QStringLiteral(VELTARIN_VERSION));

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Plays the server's side of a Veltarin game against every client that "
                       "connects. Prints one line per finished game.\n"
                       "Stops on SIGINT or SIGTERM with exit status 0; a bad command line gives "
                       "1, a port it cannot listen on 2."));
    parser.addHelpOption();
    parser.addVersionOption();
    const opponent::ServerOptions defaults;
    parser.addOptions({
        {"port", "TCP port to listen on (default 1000).", "N", QString::number(defaults.port)},
        {"listen", "Address to listen on (default: every IPv4 and IPv6 address).", "ADDRESS"},
        {"seed", "Seed for reproducible fleets and shots (default: random).", "N"},
        {"think-ms", "Pause before each shot in milliseconds (default 700).", "N",
         QString::number(defaults.think.count())},
        {"max-games", "Games played at once; more clients are closed (default 64).", "N",
         QString::number(defaults.maxGames)},
        {"verbose", "Log connections and every message to standard error."},
    });
    parser.process(app);
    if (!parser.positionalArguments().isEmpty()) {
        usageError(QStringLiteral("unexpected argument \"%1\"; see --help")
                       .arg(parser.positionalArguments().first()));
    }

    opponent::ServerOptions options;
    options.port = static_cast<quint16>(number(parser, "port", 65535));
    if (parser.isSet("listen")) {
        const QString text = parser.value("listen").trimmed();
        if (!options.address.setAddress(text)) {
            usageError(
                QStringLiteral("--listen takes an IPv4 or IPv6 address, not \"%1\"").arg(text));
        }
    }
    if (parser.isSet("seed")) {
        options.seed = number(parser, "seed", std::numeric_limits<quint64>::max());
    }
    options.think = std::chrono::milliseconds(number(parser, "think-ms", 3'600'000));
    options.maxGames = static_cast<int>(number(parser, "max-games", 100'000));
    const bool verbose = parser.isSet("verbose");

    opponent::Server server(options);
    QObject::connect(&server, &opponent::Server::gameFinished, &app,
                     [](const QString& line) { printLine(stdout, line); });
    if (verbose) {
        QObject::connect(&server, &opponent::Server::logged, &app,
                         [](const QString& line) { printLine(stderr, line); });
    }
    if (!server.listen()) {
        printLine(stderr, listenFailure(server, options.address, options.port));
        return ExitCannotListen;
    }
    if (verbose) {
        printLine(stderr, QStringLiteral("listening on port %1").arg(server.port()));
    }

    // A client that vanishes mid-write must not kill us with SIGPIPE.
    std::signal(SIGPIPE, SIG_IGN);
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signalPipe) != 0) {
        std::perror("socketpair");
        return 1;
    }
    QSocketNotifier stopper(signalPipe[0], QSocketNotifier::Read);
    QObject::connect(&stopper, &QSocketNotifier::activated, &app, &QCoreApplication::quit);
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);

    return app.exec();
}
