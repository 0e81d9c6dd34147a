// A network of the test's own: this thread moved into a fresh network namespace for the fixture's
// lifetime, and back after, with interfaces made by iproute2's `ip`. A network namespace belongs to
// a thread, and the test and the programs it starts run on this one; the namespace and everything
// in it are gone when the fixture ends.
#pragma once

#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <optional>

namespace testing {

// The path of iproute2's `ip`, or empty when it is not installed.
inline QString ipTool() {
    const QString found = QStandardPaths::findExecutable(QStringLiteral("ip"));
    return found.isEmpty()
               ? QStandardPaths::findExecutable(QStringLiteral("ip"), {"/usr/sbin", "/sbin"})
               : found;
}

// Runs `ip ARGUMENTS...`: its standard output, or nothing when it failed.
inline std::optional<QString> ip(const QStringList& arguments) {
    QProcess run;
    run.start(ipTool(), arguments);
    if (!run.waitForFinished(10'000) || run.exitStatus() != QProcess::NormalExit ||
        run.exitCode() != 0) {
        return std::nullopt;
    }
    return QString::fromLocal8Bit(run.readAllStandardOutput());
}

class OwnNetwork {
public:
    OwnNetwork() {
        if (::geteuid() != 0) {
            m_whyNot = QStringLiteral("making a network namespace needs root");
            return;
        }
        if (ipTool().isEmpty()) {
            m_whyNot = QStringLiteral("iproute2's ip is not installed");
            return;
        }
        m_home = ::open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
        m_entered = m_home >= 0 && ::unshare(CLONE_NEWNET) == 0;
        if (!m_entered) {
            m_whyNot = QStringLiteral("cannot make a network namespace here");
        }
    }
    ~OwnNetwork() {
        if (m_entered) {
            ::setns(m_home, CLONE_NEWNET);
        }
        if (m_home >= 0) {
            ::close(m_home);
        }
    }
    OwnNetwork(const OwnNetwork&) = delete;
    OwnNetwork& operator=(const OwnNetwork&) = delete;

    // Runs each of `steps` with `ip`, in order; false, with whyNot() saying which, at the first
    // that fails.
    bool build(const QList<QStringList>& steps) {
        for (const QStringList& step : steps) {
            if (!m_entered || !ip(step)) {
                m_whyNot = m_entered ? QStringLiteral("cannot build the test's network: ip ") +
                                           step.join(QLatin1Char(' '))
                                     : m_whyNot;
                return false;
            }
        }
        return true;
    }

    bool entered() const { return m_entered; }
    // Why the network is not there (for QSKIP), or empty.
    const QString& whyNot() const { return m_whyNot; }

    // lo up; veth pairs a0-a1 and b0-b1 with no addresses of the kernel's own making (which would
    // come between two listings); a0 with 10.20.0.1, 10.20.0.2 labelled "a0:1", 2001:db8::5 and
    // fe80::5; b0 with 10.30.0.1, b1 with 10.31.0.1. a0 and a1 up, both with carrier; b0 up while
    // b1 stays down: up, but without carrier. The carrier comes a moment after both ends are up.
    static QList<QStringList> twoPairs() {
        return {
            {"link", "set", "lo", "up"},
            {"link", "add", "a0", "type", "veth", "peer", "name", "a1"},
            {"link", "set", "a0", "addrgenmode", "none"},
            {"link", "set", "a1", "addrgenmode", "none"},
            {"link", "add", "b0", "type", "veth", "peer", "name", "b1"},
            {"link", "set", "b0", "addrgenmode", "none"},
            {"link", "set", "b1", "addrgenmode", "none"},
            {"addr", "add", "10.20.0.1/24", "dev", "a0"},
            {"addr", "add", "10.20.0.2/24", "dev", "a0", "label", "a0:1"},
            {"addr", "add", "2001:db8::5/64", "dev", "a0", "nodad"},
            {"addr", "add", "fe80::5/64", "dev", "a0", "nodad"},
            {"addr", "add", "10.30.0.1/24", "dev", "b0"},
            {"addr", "add", "10.31.0.1/24", "dev", "b1"},
            {"link", "set", "a0", "up"},
            {"link", "set", "a1", "up"},
            {"link", "set", "b0", "up"},
        };
    }

private:
    int m_home = -1;
    bool m_entered = false;
    QString m_whyNot;
};

} // namespace testing
