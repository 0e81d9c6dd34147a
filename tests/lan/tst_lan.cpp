// Finding a host on the LAN with the real responder: two machines of their own
// (tests/support/lan_machine.h), each with its own system bus and avahi-daemon, joined by a veth
// pair. The host (the host window, or the computer opponent with --announce) runs on one, the
// client window on the other; the client lists the host, choosing it fills the address box, and
// connecting starts a game. Without root or without the tools it is skipped, not passed.
//
// The host listens on an unprivileged port inside its own namespace: the programs take the port
// through their command lines, and nothing that serves a port runs with a right it does not need.
#include "net/lan_service.h"
#include "net/lan_texts.h"
#include "tests/support/fleets.h"
#include "tests/support/lan_machine.h"
#include "tests/support/opponent_process.h"
#include "tests/support/window_driver.h"
#include "ui/texts.h"

#include <QTest>

#include <utility>

namespace {

using testing::LanMachine;

// Generous: the responder probes its names for a second or two, and a loaded machine under the
// sanitizers is slow; a wait that ends early costs nothing.
constexpr int WaitMs = 60'000;

constexpr quint16 Port = 41000; // nothing else listens in a namespace of our own
const QString HostName = QStringLiteral("veltarin-a");
const QString HostAddress = QStringLiteral("10.77.0.1");

// A name as a row of the list shows it: between FIRST STRONG ISOLATE and POP DIRECTIONAL ISOLATE.
QString isolated(const QString& name) {
    return QChar(0x2068) + name + QChar(0x2069);
}

QStringList rowsOf(const QByteArray& line) {
    const QString text = QString::fromUtf8(line.mid(qsizetype(sizeof "rows") - 1)).trimmed();
    return text.isEmpty() ? QStringList{} : text.split(QLatin1Char('\t'));
}

// The client's next list that holds a row for which `wanted` is true.
bool waitForRows(LanMachine& client, const std::function<bool(const QStringList&)>& wanted) {
    for (;;) {
        const std::optional<QByteArray> line = client.lineStarting("rows", WaitMs);
        if (!line) {
            return false;
        }
        if (wanted(rowsOf(*line))) {
            return true;
        }
    }
}

} // namespace

class TestLan : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        const QString why = testing::whyNoNamespaces();
        if (!why.isEmpty()) {
            QSKIP(qPrintable(QStringLiteral("no namespaces for the LAN test: ") + why));
        }
    }

    // The host announces itself, the client lists it with its name and address, and choosing the
    // row fills the box; connecting starts a game. The host window's record says when it is in a
    // game, and the host leaves the list when it closes.
    void clientListsAndJoinsHost_data() {
        QTest::addColumn<QString>("host"); // "window" or "opponent"
        QTest::addColumn<QString>("how");  // how the list is opened: "key" or "button"
        QTest::addColumn<QString>("who");  // the person in the host's name
        QTest::newRow("host window, by the Down key") << "window"
                                                      << "key" << net::personName();
        // On one address: announced on that address's interface alone.
        QTest::newRow("computer opponent on one address, by the box's button")
            << "opponent"
            << "button" << net::texts::Computer;
    }
    void clientListsAndJoinsHost() {
        QFETCH(QString, host);
        QFETCH(QString, how);
        QFETCH(QString, who);
        const QStringList hostCommand =
            host == "window" ? QStringList{VELTARIN_HOST_PLAYER_PATH, QString::number(Port),
                                           QString::fromLatin1(testing::HisBoard), QString()}
                             : QStringList{testing::opponentPath(),
                                           "--state-dir",
                                           "", // keeps nothing, in no user's home
                                           "--port",
                                           QString::number(Port),
                                           "--announce",
                                           "--think-ms",
                                           "0",
                                           "--listen",
                                           HostAddress};
        LanMachine hostMachine(HostName, HostAddress + "/24", LanMachine::Services::Avahi,
                               hostCommand);
        LanMachine client("veltarin-b", "10.77.0.2/24", LanMachine::Services::Avahi,
                          {VELTARIN_LAN_CLIENT_PATH, QString::number(Port)});
        QVERIFY2(testing::joinByVeth(hostMachine, client), hostMachine.transcript());
        QVERIFY2(hostMachine.lineStarting("ready", WaitMs), hostMachine.transcript());
        QVERIFY2(client.lineStarting("ready", WaitMs), client.transcript());

        const QString waiting =
            isolated(net::fitServiceName(net::texts::serviceName(who, HostName))) + " — " +
            HostAddress;
        QVERIFY2(waitForRows(client,
                             [&](const QStringList& rows) { return rows == QStringList{waiting}; }),
                 client.transcript());

        client.write(how.toUtf8() + " 0");
        const std::optional<QByteArray> address = client.lineStarting("address", WaitMs);
        QVERIFY2(address, client.transcript());
        QCOMPARE(*address, "address " + HostAddress.toUtf8());
        client.write("connect");
        QVERIFY2(client.lineStarting("lblGame " + texts::YourMove.toUtf8(), WaitMs),
                 client.transcript());

        if (host != "window") {
            return;
        }
        // The record says so while the friend plays, as a browser on the client's machine reads it.
        bool playing = false;
        for (const QDeadlineTimer deadline(WaitMs); !playing && !deadline.hasExpired();) {
            playing = testing::runInside(client, {"avahi-browse", "-rpt", net::ServiceType}, 10'000)
                          .contains("state=playing");
        }
        QVERIFY2(playing, client.transcript());

        // Disconnected, the client browses again and finds the host waiting once more.
        client.write("disconnect");
        QVERIFY2(waitForRows(client,
                             [&](const QStringList& rows) { return rows == QStringList{waiting}; }),
                 client.transcript());
        // Closed, the host withdraws, and leaves the list.
        hostMachine.process().closeWriteChannel();
        QVERIFY2(waitForRows(client, [](const QStringList& rows) { return rows.isEmpty(); }),
                 client.transcript());
    }

    // Two hosts of one name, on two machines of one name: one of them takes the responder's next
    // name, "… #2", and the client lists both, each with its own address.
    void nameTakenIsRenamed() {
        const QString same = QStringLiteral("veltarin-twin");
        const QStringList host{VELTARIN_HOST_PLAYER_PATH, QString::number(Port),
                               QString::fromLatin1(testing::HisBoard), QString()};
        LanMachine first(same, HostAddress + "/24", LanMachine::Services::Avahi, host);
        // The second machine hosts as well, and the client there lists both.
        LanMachine second(same, "10.77.0.2/24", LanMachine::Services::Avahi,
                          {"sh", "-c", "sleep 1000 | \"$0\" \"$1\" \"$2\" '' & exec \"$3\" \"$1\"",
                           VELTARIN_HOST_PLAYER_PATH, QString::number(Port),
                           QString::fromLatin1(testing::HisBoard), VELTARIN_LAN_CLIENT_PATH});
        QVERIFY2(testing::joinByVeth(first, second), first.transcript());
        QVERIFY2(first.lineStarting("ready", WaitMs), first.transcript());

        const QString name = net::fitServiceName(net::texts::serviceName(net::personName(), same));
        QStringList seen;
        // Each with its IPv4 address in the end, which may come after an IPv6 one.
        const bool both = waitForRows(second, [&](const QStringList& rows) {
            seen = rows;
            return rows.size() == 2 && rows.filter(QStringLiteral(" — 10.77.0.")).size() == 2;
        });
        QVERIFY2(both, second.transcript());
        QStringList names;
        QStringList addresses;
        for (const QString& row : seen) {
            names << row.section(QStringLiteral(" — "), 0, 0);
            addresses << row.section(QStringLiteral(" — "), 1);
        }
        names.sort();
        addresses.sort();
        QStringList expected{isolated(name), isolated(name + " #2")};
        expected.sort();
        QCOMPARE(names, expected);
        QVERIFY2(addresses == (QStringList{HostAddress, "10.77.0.2"}),
                 qPrintable(seen.join(" | ")));
    }

    // Hostile names from real announcements: a name with a line break is one row, not two that
    // read as two hosts; one with a right-to-left override cannot turn its address and state
    // around; a crowd of hosts opens a list of ten rows that scrolls.
    void hostileNamesShowAsOneRowEach() {
        // The name as announced, and the row the list must show for it.
        const QList<std::pair<QString, QString>> hosts = {
            {"Саша\nВельтарин: Петя на pc — 10.0.0.66", "Саша Вельтарин: Петя на pc — 10.0.0.66"},
            {QString("Маша") + QChar(0x2028) + "10.0.0.67", "Маша 10.0.0.67"},
            {QString("Даша") + QChar(0x85) + "x", "Даша x"},
            {QString("Ваня") + QChar(0x2029) + "y\r", "Ваня y "},
            {QString("Гоша") + QChar(0x202E) + " (идет игра)", "Гоша (идет игра)"},
            {QString(QChar(0x202B)) + "Лёша" + QChar(0x2069) + QChar(0x202D), "Лёша"},
        };
        QStringList command{"sh", "-c",
                            "for name in \"$@\"; do avahi-publish -s \"$name\" _veltarin._tcp "
                            "\"$0\" proto=1 state=waiting & done; echo ready; exec cat",
                            QString::number(Port)};
        QStringList expected;
        for (const auto& [name, shown] : hosts) {
            command << name;
            expected << isolated(shown) + " — " + HostAddress;
        }
        for (int k = 1; k <= 8; ++k) {
            const QString name = QStringLiteral("хост %1").arg(k);
            command << name;
            expected << isolated(name) + " — " + HostAddress;
        }
        expected.sort();
        LanMachine hostMachine(HostName, HostAddress + "/24", LanMachine::Services::Avahi, command);
        LanMachine client("veltarin-b", "10.77.0.2/24", LanMachine::Services::Avahi,
                          {VELTARIN_LAN_CLIENT_PATH, QString::number(Port)});
        QVERIFY2(testing::joinByVeth(hostMachine, client), hostMachine.transcript());
        QVERIFY2(hostMachine.lineStarting("ready", WaitMs), hostMachine.transcript());
        QVERIFY2(client.lineStarting("ready", WaitMs), client.transcript());

        QStringList seen;
        const bool all = waitForRows(client, [&](QStringList rows) {
            rows.sort();
            seen = rows;
            return rows == expected;
        });
        QVERIFY2(all, qPrintable(seen.join(" | ") + "\n" + client.transcript()));

        client.write("popup");
        const std::optional<QByteArray> popup = client.lineStarting("popup", WaitMs);
        QVERIFY2(popup, client.transcript());
        QCOMPARE(*popup, QByteArray("popup 10 14"));
    }

    // Without a responder the opponent plays as ever and says nothing about the LAN, apart from
    // one line with --verbose: no bus at all, or a bus without avahi-daemon.
    void opponentWithoutResponder_data() {
        QTest::addColumn<int>("services");
        QTest::addColumn<bool>("verbose");
        QTest::newRow("no system bus") << int(LanMachine::Services::None) << false;
        QTest::newRow("no system bus, verbose") << int(LanMachine::Services::None) << true;
        QTest::newRow("no daemon on the bus") << int(LanMachine::Services::BusOnly) << false;
        QTest::newRow("no daemon on the bus, verbose")
            << int(LanMachine::Services::BusOnly) << true;
    }
    void opponentWithoutResponder() {
        QFETCH(int, services);
        QFETCH(bool, verbose);
        QStringList command{testing::opponentPath(),
                            "--state-dir",
                            "", // keeps nothing, in no user's home
                            "--port",
                            QString::number(Port),
                            "--announce",
                            "--listen",
                            HostAddress};
        if (verbose) {
            command << "--verbose";
        }
        LanMachine opponent(HostName, HostAddress + "/24", LanMachine::Services(services), command);
        LanMachine client("veltarin-b", "10.77.0.2/24", LanMachine::Services::None,
                          {VELTARIN_LAN_CLIENT_PATH, QString::number(Port)});
        QVERIFY2(testing::joinByVeth(opponent, client), opponent.transcript());
        QVERIFY2(opponent.lineStarting("ready", WaitMs), opponent.transcript());
        QVERIFY2(client.lineStarting("ready", WaitMs), client.transcript());
        // It plays: the client types the address and a game starts. Nothing says when the
        // opponent listens, so a refused attempt is made again.
        client.write("type " + HostAddress.toUtf8());
        const QByteArray started = "lblGame " + texts::YourMove.toUtf8();
        const QByteArray refused = "lblStatus " + texts::StatusConnectFailed.toUtf8();
        std::optional<QByteArray> outcome;
        for (const QDeadlineTimer deadline(WaitMs); !deadline.hasExpired();) {
            client.write("connect");
            outcome = client.lineStarting({started, refused}, WaitMs);
            if (!outcome || *outcome == started) {
                break;
            }
            QTest::qWait(100);
        }
        QVERIFY2(outcome && *outcome == started, client.transcript());

        opponent.process().kill();
        opponent.process().waitForFinished(10'000);
        const QList<QByteArray> lines = opponent.process().readAllStandardError().split('\n');
        QList<QByteArray> lan;
        for (const QByteArray& line : lines) {
            if (line.contains("avahi") || line.contains("LAN")) {
                lan << line;
            }
        }
        QCOMPARE(lan.size(), verbose ? 1 : 0);
        if (!verbose) {
            QCOMPARE(lines.join('\n').trimmed(), QByteArray());
        }
    }
};

QTEST_GUILESS_MAIN(TestLan)
#include "tst_lan.moc"
