// veltarin-opponent: the companion program that plays the server's side of a game against the
// client. This file only wires the command line, the server, its output and the stop together.
#include "opponent/options.h"
#include "opponent/server.h"
#include "opponent/signals.h"

#include "net/lan_service.h"
#include "net/service_announcer.h"

#include <QCoreApplication>

#include <cstdio>
#include <memory>
#include <variant>

namespace {

void printLine(std::FILE* stream, const QString& line) {
    std::fputs(line.toLocal8Bit().constData(), stream);
    std::fputc('\n', stream);
    std::fflush(stream); // a pipe is block-buffered; a reader wants each game's line as it ends
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("veltarin-opponent"));
    QCoreApplication::setApplicationVersion(QStringLiteral(VELTARIN_VERSION));
    const auto parsed = opponent::parseCommandLine(QCoreApplication::arguments());
    if (const auto* refused = std::get_if<opponent::Failure>(&parsed)) {
        printLine(stderr, refused->line);
        return refused->exitCode;
    }
    const auto& command = std::get<opponent::CommandLine>(parsed);

    // Before the port is bound: from then on a stop may come (the port tells a starter that the
    // program is up), and a stop while the kept games are read must end it cleanly, not kill it.
    if (!opponent::quitOnStopSignals(app)) {
        std::perror("socketpair");
        return 1;
    }
    opponent::Server server(command.server);
    QObject::connect(&server, &opponent::Server::warned, &app, [](const QString& line) {
        printLine(stderr, QCoreApplication::applicationName() + QStringLiteral(": ") + line);
    });
    QObject::connect(&server, &opponent::Server::gameFinished, &app,
                     [](const QString& line) { printLine(stdout, line); });
    if (command.verbose) {
        QObject::connect(&server, &opponent::Server::logged, &app,
                         [](const QString& line) { printLine(stderr, line); });
    }
    if (!server.listen()) {
        const opponent::Failure failure = opponent::listenFailure(server, command.server);
        printLine(stderr, failure.line);
        return failure.exitCode;
    }
    if (command.verbose) {
        printLine(stderr, QStringLiteral("listening on port %1").arg(server.port()));
    }
    // Withdrawn when it goes, before the application: on a stop signal as on any other end.
    std::unique_ptr<net::ServiceAnnouncer> announcer;
    if (command.announce) {
        announcer =
            std::make_unique<net::ServiceAnnouncer>(net::computerServiceName(), server.port());
        announcer->restrictTo(command.server.address);
        if (command.verbose) {
            QObject::connect(announcer.get(), &net::ServiceAnnouncer::logged, &app,
                             [](const QString& line) { printLine(stderr, line); });
        }
        announcer->start();
    }
    if (command.lifeline >= 0) {
        opponent::quitWhenPipeEnds(app, command.lifeline);
    }
    // Once it holds what it keeps open besides the games (the listener, the spare descriptor, the
    // signals' pipe), so that those count.
    if (const QString warning = opponent::fitFileLimit(command.server.maxGames);
        !warning.isEmpty()) {
        printLine(stderr, warning);
    }
    return app.exec();
}
