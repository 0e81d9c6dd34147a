#include "opponent/options.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFileInfo>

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
    const ServerOptions defaults;
    parser.addOptions({
        {"port", QString("TCP port to listen on (default %1).").arg(defaults.port), "N",
         QString::number(defaults.port)},
        {"listen", "Address to listen on (default: every IPv4 and IPv6 address).", "ADDRESS"},
        {"seed", "Seed for reproducible fleets and shots (default: random).", "N"},
        {"think-ms", "Pause before each shot in milliseconds (default 700).", "N",
         QString::number(defaults.think.count())},
        {"gap-ms",
         QStringLiteral("Pause between the opening messages Wait, Ready and the board, in "
                        "milliseconds (default %1).")
             .arg(defaults.gap.count()),
         "N", QString::number(defaults.gap.count())},
        {"max-games", "Games played at once; more clients are closed (default 64).", "N",
         QString::number(defaults.maxGames)},
        {"announce", "Announce the games on the LAN through avahi-daemon (DNS-SD), so that "
                     "clients list them; not with a loopback --listen address."},
        {"verbose", "Log connections and every message to standard error."},
    });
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
    const auto number = [&parser, &refuse](const QString& option, quint64 max) -> quint64 {
        bool ok = false;
        const quint64 value = parser.value(option).toULongLong(&ok);
        if (!ok || value > max) {
            refuse(QStringLiteral("--%1 takes a whole number from 0 to %2, not \"%3\"")
                       .arg(option)
                       .arg(max)
                       .arg(parser.value(option)));
        }
        return value;
    };

    CommandLine command;
    ServerOptions& options = command.server;
    options.port = static_cast<quint16>(number("port", 65535));
    if (parser.isSet("listen")) {
        const QString text = parser.value("listen").trimmed();
        if (!options.address.setAddress(text)) {
            refuse(QStringLiteral("--listen takes an IPv4 or IPv6 address, not \"%1\"").arg(text));
        }
    }
    if (parser.isSet("seed")) {
        options.seed = number("seed", std::numeric_limits<quint64>::max());
    }
    options.think = std::chrono::milliseconds(number("think-ms", 3'600'000));
    options.gap = std::chrono::milliseconds(number("gap-ms", 10'000));
    options.maxGames = static_cast<int>(number("max-games", 100'000));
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

Failure listenFailure(const Server& server, const ServerOptions& options) {
    QString line = QStringLiteral("%1: cannot listen on %2 port %3: ")
                       .arg(QCoreApplication::applicationName(),
                            options.address == QHostAddress::Any ? QStringLiteral("all addresses")
                                                                 : options.address.toString())
                       .arg(options.port);
    switch (server.serverError()) {
    case QAbstractSocket::SocketAccessError:
        line += QStringLiteral("permission denied");
        if (options.port < 1024) {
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
    return {line, ExitCannotListen};
}

} // namespace opponent
