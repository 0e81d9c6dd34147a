// The opponent's command line read in-process: the defaults, each option's values at its limits,
// and the exact line that refuses a bad value, an unknown option or a stray argument; the line
// for a port that is taken; what it does about a limit on open files too low for its games.
#include "opponent/options.h"

#include <QCoreApplication>
#include <QDir>
#include <QTcpServer>
#include <QTest>

#include <chrono>
#include <limits>

using namespace std::chrono_literals;
using opponent::CommandLine;
using opponent::Failure;

namespace {

std::variant<CommandLine, Failure> parse(const QStringList& args) {
    return opponent::parseCommandLine(QStringList{"veltarin-opponent"} + args);
}

} // namespace

class TestOptions : public QObject {
    Q_OBJECT

private slots:
    // What each option sets, and what is left at its default when it is not given.
    void accepts_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("port");
        QTest::addColumn<QString>("address"); // empty: every address
        QTest::addColumn<QString>("seed");    // empty: none, so random
        QTest::addColumn<int>("thinkMs");
        QTest::addColumn<int>("gapMs");
        QTest::addColumn<int>("maxGames");
        QTest::addColumn<bool>("verbose");
        constexpr auto Max64 = std::numeric_limits<quint64>::max();
        constexpr int G = 200; // the opening gap the manual page and the README give
        QTest::newRow("defaults") << QStringList{} << 1000 << ""
                                  << "" << 700 << G << 64 << false;
        QTest::newRow("port 0, a free one") << QStringList{"--port", "0"} << 0 << ""
                                            << "" << 700 << G << 64 << false;
        QTest::newRow("highest port") << QStringList{"--port=65535"} << 65535 << ""
                                      << "" << 700 << G << 64 << false;
        QTest::newRow("IPv4 address with spaces")
            << QStringList{"--listen", " 127.0.0.1 "} << 1000 << "127.0.0.1"
            << "" << 700 << G << 64 << false;
        QTest::newRow("IPv6 address") << QStringList{"--listen", "::1"} << 1000 << "::1"
                                      << "" << 700 << G << 64 << false;
        QTest::newRow("seed 0") << QStringList{"--seed", "0"} << 1000 << ""
                                << "0" << 700 << G << 64 << false;
        QTest::newRow("largest seed") << QStringList{"--seed", QString::number(Max64)} << 1000 << ""
                                      << QString::number(Max64) << 700 << G << 64 << false;
        QTest::newRow("no pause") << QStringList{"--think-ms", "0"} << 1000 << ""
                                  << "" << 0 << G << 64 << false;
        QTest::newRow("an hour's pause") << QStringList{"--think-ms", "3600000"} << 1000 << ""
                                         << "" << 3'600'000 << G << 64 << false;
        QTest::newRow("no opening gap") << QStringList{"--gap-ms", "0"} << 1000 << ""
                                        << "" << 700 << 0 << 64 << false;
        QTest::newRow("longest opening gap") << QStringList{"--gap-ms", "10000"} << 1000 << ""
                                             << "" << 700 << 10'000 << 64 << false;
        QTest::newRow("most games") << QStringList{"--max-games", "100000"} << 1000 << ""
                                    << "" << 700 << G << 100'000 << false;
        QTest::newRow("verbose") << QStringList{"--verbose"} << 1000 << ""
                                 << "" << 700 << G << 64 << true;
        QTest::newRow("all at once")
            << QStringList{"--verbose", "--max-games", "3",      "--think-ms", "5",
                           "--gap-ms",  "2",           "--seed", "9",          "--listen",
                           "::1",       "--port",      "4321"}
            << 4321 << "::1"
            << "9" << 5 << 2 << 3 << true;
    }
    // The state folder: the user's state home by default (an absolute XDG_STATE_HOME, else
    // ~/.local/state), as given, or none for an empty one.
    void stateFolder_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QByteArray>("stateHome");
        QTest::addColumn<QString>("expected");
        QTest::newRow("default") << QStringList{} << QByteArray("/srv/state")
                                 << "/srv/state/veltarin/opponent";
        QTest::newRow("default, no state home")
            << QStringList{} << QByteArray()
            << QDir::homePath() + "/.local/state/veltarin/opponent";
        QTest::newRow("given") << QStringList{"--state-dir", "/var/tmp/games"}
                               << QByteArray("/srv/state") << "/var/tmp/games";
        QTest::newRow("empty: none")
            << QStringList{"--state-dir", ""} << QByteArray("/srv/state") << "";
    }
    void stateFolder() {
        QFETCH(QStringList, args);
        QFETCH(QByteArray, stateHome);
        QFETCH(QString, expected);
        const QByteArray saved = qgetenv("XDG_STATE_HOME");
        qputenv("XDG_STATE_HOME", stateHome);
        const auto parsed = parse(args);
        qputenv("XDG_STATE_HOME", saved);
        QVERIFY(std::holds_alternative<CommandLine>(parsed));
        QCOMPARE(std::get<CommandLine>(parsed).server.stateDir, expected);
    }

    void accepts() {
        QFETCH(QStringList, args);
        QFETCH(int, port);
        QFETCH(QString, address);
        QFETCH(QString, seed);
        QFETCH(int, thinkMs);
        QFETCH(int, gapMs);
        QFETCH(int, maxGames);
        QFETCH(bool, verbose);
        const auto parsed = parse(args);
        if (const auto* failure = std::get_if<Failure>(&parsed)) {
            QFAIL(qPrintable(failure->line));
        }
        const CommandLine& command = std::get<CommandLine>(parsed);
        QCOMPARE(command.server.port, port);
        QCOMPARE(command.server.address,
                 address.isEmpty() ? net::IpAddress() : *net::IpAddress::parse(address));
        QCOMPARE(command.server.seed.has_value(), !seed.isEmpty());
        if (command.server.seed) {
            QCOMPARE(*command.server.seed, seed.toULongLong());
        }
        QCOMPARE(command.server.think, std::chrono::milliseconds(thinkMs));
        QCOMPARE(command.server.gap, std::chrono::milliseconds(gapMs));
        QCOMPARE(command.server.maxGames, maxGames);
        QCOMPARE(command.verbose, verbose);
        // What the command line does not reach stays as the server's own defaults.
        const opponent::ServerOptions defaults;
        QCOMPARE(command.server.idle, defaults.idle);
        QCOMPARE(command.server.maxUnsent, defaults.maxUnsent);
    }

    // The level reaches the player: the default is the best, each level its own options.
    void level_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("level");
        QTest::newRow("default") << QStringList{} << 4;
        QTest::newRow("the weakest") << QStringList{"--level", "1"} << 1;
        QTest::newRow("the strongest") << QStringList{"--level=4"} << 4;
        QTest::newRow("between") << QStringList{"--level", "3"} << 3;
    }
    void level() {
        QFETCH(QStringList, args);
        QFETCH(int, level);
        const auto parsed = parse(args);
        if (const auto* failure = std::get_if<Failure>(&parsed)) {
            QFAIL(qPrintable(failure->line));
        }
        QCOMPARE(std::get<CommandLine>(parsed).server.level, level);
    }

    // A bad command line: one line naming the mistake, after the program's name, and status 1.
    void refuses_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("message");
        QTest::newRow("port not a number")
            << QStringList{"--port", "abc"}
            << R"(--port takes a whole number from 0 to 65535, not "abc")";
        QTest::newRow("port too large")
            << QStringList{"--port", "65536"}
            << R"(--port takes a whole number from 0 to 65535, not "65536")";
        QTest::newRow("negative port")
            << QStringList{"--port", "-1"}
            << R"(--port takes a whole number from 0 to 65535, not "-1")";
        QTest::newRow("empty port") << QStringList{"--port", ""}
                                    << R"(--port takes a whole number from 0 to 65535, not "")";
        QTest::newRow("host name for an address")
            << QStringList{"--listen", "localhost"}
            << R"(--listen takes an IPv4 or IPv6 address, not "localhost")";
        QTest::newRow("address with a port")
            << QStringList{"--listen", "127.0.0.1:1"}
            << R"(--listen takes an IPv4 or IPv6 address, not "127.0.0.1:1")";
        QTest::newRow("empty address")
            << QStringList{"--listen", ""} << R"(--listen takes an IPv4 or IPv6 address, not "")";
        QTest::newRow("seed past 64 bits")
            << QStringList{"--seed", "18446744073709551616"}
            << R"(--seed takes a whole number from 0 to 18446744073709551615, )"
               R"(not "18446744073709551616")";
        QTest::newRow("level 0") << QStringList{"--level", "0"}
                                 << R"(--level takes a whole number from 1 to 4, not "0")";
        QTest::newRow("level 5") << QStringList{"--level", "5"}
                                 << R"(--level takes a whole number from 1 to 4, not "5")";
        QTest::newRow("level by name") << QStringList{"--level", "hard"}
                                       << R"(--level takes a whole number from 1 to 4, not "hard")";
        QTest::newRow("negative pause")
            << QStringList{"--think-ms", "-5"}
            << R"(--think-ms takes a whole number from 0 to 3600000, not "-5")";
        QTest::newRow("pause over an hour")
            << QStringList{"--think-ms", "3600001"}
            << R"(--think-ms takes a whole number from 0 to 3600000, not "3600001")";
        QTest::newRow("negative opening gap")
            << QStringList{"--gap-ms", "-1"}
            << R"(--gap-ms takes a whole number from 0 to 10000, not "-1")";
        QTest::newRow("opening gap over ten seconds")
            << QStringList{"--gap-ms", "10001"}
            << R"(--gap-ms takes a whole number from 0 to 10000, not "10001")";
        QTest::newRow("too many games")
            << QStringList{"--max-games", "100001"}
            << R"(--max-games takes a whole number from 0 to 100000, not "100001")";
        QTest::newRow("of two mistakes, the first listed")
            << QStringList{"--max-games", "x", "--port", "y"}
            << R"(--port takes a whole number from 0 to 65535, not "y")";
        QTest::newRow("a stray argument") << QStringList{"--port", "5", "extra", "more"}
                                          << R"(unexpected argument "extra"; see --help)";
        // 1000: no test program holds that many descriptors open.
        QTest::newRow("lifeline not open")
            << QStringList{"--lifeline", "1000"} << R"(--lifeline names no open descriptor: 1000)";
        QTest::newRow("lifeline not a number")
            << QStringList{"--lifeline", "pipe"}
            << R"(--lifeline takes a whole number from 0 to 65535, not "pipe")";
        QTest::newRow("unknown option") << QStringList{"--bogus"} << "Unknown option 'bogus'.";
        QTest::newRow("option without its value")
            << QStringList{"--port"} << "Missing value after '--port'.";
    }
    void refuses() {
        QFETCH(QStringList, args);
        QFETCH(QString, message);
        const auto parsed = parse(args);
        const auto* failure = std::get_if<Failure>(&parsed);
        QVERIFY(failure);
        QCOMPARE(failure->line, QCoreApplication::applicationName() + ": " + message);
        QCOMPARE(failure->exitCode, opponent::ExitUsage);
    }

    // A port another program holds: the line names address, port and cause, and status 2.
    // What the program does at start about its limit on open files: nothing when --max-games fits,
    // raise it as far as the hard limit lets when it does not, and when even that is too low, the
    // line that says how many games fit and what to do. Ten files open before the first game.
    void fileLimit_data() {
        QTest::addColumn<int>("maxGames");
        QTest::addColumn<quint64>("soft");
        QTest::addColumn<quint64>("hard");
        QTest::addColumn<quint64>("raiseTo"); // 0: left as it is
        QTest::addColumn<int>("gamesFit");    // -1: all of them, no warning
        constexpr quint64 Unlimited = std::numeric_limits<quint64>::max();
        constexpr quint64 Needed = 2000 + 10 + opponent::SpareFiles;
        QTest::newRow("the default under the usual limit")
            << 64 << 1024ULL << 524288ULL << 0ULL << -1;
        QTest::newRow("just fits")
            << int(1024 - 10 - opponent::SpareFiles) << 1024ULL << 1024ULL << 0ULL << -1;
        QTest::newRow("raised within the hard limit")
            << 2000 << 1024ULL << 524288ULL << Needed << -1;
        QTest::newRow("raised, no hard limit") << 2000 << 1024ULL << Unlimited << Needed << -1;
        QTest::newRow("one game too many, cannot be raised")
            << int(1024 - 10 - opponent::SpareFiles + 1) << 1024ULL << 1024ULL << 0ULL
            << int(1024 - 10 - opponent::SpareFiles);
        QTest::newRow("raised to the hard limit, still too low")
            << 2000 << 1024ULL << 1500ULL << 1500ULL << int(1500 - 10 - opponent::SpareFiles);
        QTest::newRow("a service started with a low limit")
            << 64 << 48ULL << 48ULL << 0ULL << int(48 - 10 - opponent::SpareFiles);
    }
    void fileLimit() {
        QFETCH(int, maxGames);
        QFETCH(quint64, soft);
        QFETCH(quint64, hard);
        QFETCH(quint64, raiseTo);
        QFETCH(int, gamesFit);
        const opponent::FileLimitPlan plan = opponent::planFileLimit(maxGames, 10, {soft, hard});
        QCOMPARE(plan.raiseTo, raiseTo);
        if (gamesFit < 0) {
            QCOMPARE(plan.warning, QString());
            return;
        }
        const int needed = maxGames + 10 + opponent::SpareFiles;
        const quint64 limit = std::max(soft, hard);
        QCOMPARE(
            plan.warning,
            QStringLiteral("%1: --max-games %2 needs about %3 open files, but the limit is %4: "
                           "about %5 games fit, and a client beyond them is closed at once. "
                           "Lower --max-games to %5, or raise the limit (ulimit -n %3 in the "
                           "shell that starts it, or LimitNOFILE=%3 for a service)")
                .arg(QCoreApplication::applicationName())
                .arg(maxGames)
                .arg(needed)
                .arg(limit)
                .arg(gamesFit));
    }

    void portInUse() {
        QTcpServer holder;
        QVERIFY(holder.listen(QHostAddress::LocalHost, 0));
        opponent::ServerOptions options;
        options.address = net::IpAddress::loopbackV4();
        options.port = holder.serverPort();
        opponent::Server server(options);
        QVERIFY(!server.listen());
        const Failure failure = opponent::listenFailure(server, options);
        QCOMPARE(failure.line, QStringLiteral("%1: cannot listen on 127.0.0.1 port %2: the port is "
                                              "in use by another program")
                                   .arg(QCoreApplication::applicationName())
                                   .arg(holder.serverPort()));
        QCOMPARE(failure.exitCode, opponent::ExitCannotListen);
    }
};

QTEST_GUILESS_MAIN(TestOptions)
#include "tst_options.moc"
