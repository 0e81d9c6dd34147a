#include "opponent/signals.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace opponent {
namespace {

// The signal handler may only write a byte; the event loop reads it and stops in its own time.
// The pipe stays open to the end of the process, so a late signal still has somewhere to go.
int signalPipe[2] = {-1, -1};

void onSignal(int) {
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(signalPipe[1], &byte, 1);
}

} // namespace

bool quitOnStopSignals(QCoreApplication& app) {
    std::signal(SIGPIPE, SIG_IGN);
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signalPipe) != 0) {
        return false;
    }
    auto* stopper = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, &app);
    QObject::connect(stopper, &QSocketNotifier::activated, &app, &QCoreApplication::quit);
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    return true;
}

void quitWhenPipeEnds(QCoreApplication& app, int fd) {
    ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    auto* watch = new QSocketNotifier(fd, QSocketNotifier::Read, &app);
    QObject::connect(watch, &QSocketNotifier::activated, &app, [&app, watch, fd] {
        char bytes[64];
        ssize_t got = 0;
        while ((got = ::read(fd, bytes, sizeof bytes)) > 0) {
        }
        if (got == 0 || (errno != EAGAIN && errno != EINTR)) {
            watch->setEnabled(false);
            app.quit();
        }
    });
}

} // namespace opponent
