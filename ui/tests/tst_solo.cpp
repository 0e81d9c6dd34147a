// The window for playing the computer, with the real programs behind it on a free loopback port:
// the level chosen reaches the opponent's command line and is kept for the next start, the
// address reaches the client's; a port already served and a port the opponent may not bind are
// told apart and said, with the client still on offer; and a whole game at level 1 through it.
#include "store/record.h"
#include "tests/support/fleets.h"
#include "tests/support/loopback.h"
#include "tests/support/opponent_process.h"
#include "ui/solowindow.h"
#include "ui/statistics_window.h"
#include "ui/texts.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <grp.h>
#include <memory>
#include <pwd.h>
#include <unistd.h>

namespace {

constexpr int LongWaitMs = 30'000;

// The window as the tests build it: the built programs, a free port, settings of its own.
struct Solo {
    explicit Solo(const QString& settings, quint16 port,
                  const QString& client = VELTARIN_CLIENT_PATH,
                  const QStringList& opponentOptions = {"--think-ms", "0", "--gap-ms", "10"},
                  const QString& record = {}, const QString& opponentState = {}) {
        SoloSetup setup;
        setup.opponentStateDir = opponentState;
        setup.client = client;
        setup.opponent = testing::opponentPath();
        setup.port = port;
        setup.opponentOptions = opponentOptions;
        setup.settingsFile = settings;
        setup.recordPath = record;
        setup.runOpponentAs = runOpponentAsForThisUser(); // as the product does
        window = std::make_unique<SoloWindow>(setup);
        window->show();
    }
    template <typename T> T* child(const QString& name) const {
        return window->findChild<T*>(name);
    }
    // A click on the level's round button, as a player picks it.
    void choose(int level) const {
        auto* option = child<QRadioButton>(QString("level%1").arg(level));
        QTest::mouseClick(option, Qt::LeftButton, {}, QPoint(8, option->height() / 2));
    }
    void press(const char* button) const {
        QTest::mouseClick(child<QPushButton>(button), Qt::LeftButton);
    }
    bool clientRuns() const { return window->clientProcess().state() == QProcess::Running; }

    std::unique_ptr<SoloWindow> window;
};

// Whether nobody may run the built opponent: as root the window runs it as nobody, and a build
// tree in a folder closed to others cannot be reached.
bool nobodyRunsTheOpponent() {
    if (geteuid() != 0) {
        return true;
    }
    const QStringList runAs = runOpponentAsForThisUser();
    QProcess probe;
    probe.start(runAs.first(), runAs.mid(1) + QStringList{testing::opponentPath(), "--version"});
    return probe.waitForFinished(LongWaitMs) && probe.exitStatus() == QProcess::NormalExit &&
           probe.exitCode() == 0;
}

// The window pressed «Играть» at `level` on a free port, with what it started running or a
// problem said. A port that another test takes between its pick and the opponent's bind reads
// as served, and another is picked.
struct Started {
    std::unique_ptr<Solo> solo;
    std::unique_ptr<QSignalSpy> finished;
    quint16 port = 0;
};
Started startAt(const QString& settings, int level, const QString& client = VELTARIN_CLIENT_PATH,
                const QString& opponentState = {}) {
    for (int tries = 0; tries < 3; ++tries) {
        Started s;
        s.port = testing::freePort();
        qputenv("VELTARIN_SOLO_TEST_PORT", QByteArray::number(s.port)); // for solo_player
        s.solo = std::make_unique<Solo>(settings, s.port, client,
                                        QStringList{"--think-ms", "0", "--gap-ms", "10"}, QString(),
                                        opponentState);
        if (!QTest::qWaitForWindowExposed(s.solo->window.get())) {
            return {};
        }
        s.solo->choose(level);
        s.finished = std::make_unique<QSignalSpy>(s.solo->window.get(), &SoloWindow::finished);
        s.solo->press("play");
        const bool settled = QTest::qWaitFor(
            [&] {
                return s.solo->clientRuns() || !s.finished->isEmpty() ||
                       s.solo->window->problem() != SoloWindow::Problem::None;
            },
            LongWaitMs);
        if (!settled || s.solo->window->problem() != SoloWindow::Problem::PortServed) {
            return s; // the caller's checks say what went wrong
        }
    }
    return {};
}

// A client's opening against the opponent on `port`, by hand: "Ready", our classic fleet in
// answer, and the opponent's board, which is returned (empty when it did not come). The
// connection closes when this returns, after the boards were exchanged: the game is kept for its
// return.
QByteArray opponentsBoard(quint16 port) {
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    QByteArray got;
    while (got.size() < 5 && socket.waitForReadyRead(LongWaitMs)) {
        got += socket.readAll();
    }
    if (got != "Ready") {
        return {};
    }
    socket.write(QByteArray(testing::ClassicBoard.data(), qsizetype(testing::ClassicBoard.size())));
    got.clear();
    while (got.size() < 100 && socket.waitForReadyRead(LongWaitMs)) {
        got += socket.readAll();
    }
    return got.size() == 100 ? got : QByteArray();
}

store::FinishedGame finished(const char* when, int level, bool won, int shots,
                             store::FinishedGame::Role role = store::FinishedGame::Role::Client) {
    store::FinishedGame game;
    game.finishedAt = QDateTime::fromString(QString::fromLatin1(when), Qt::ISODate);
    game.role = role;
    game.opponent = QStringLiteral("127.0.0.1");
    game.level = level;
    game.won = won;
    game.shots = shots;
    game.theirShots = 50;
    return game;
}

} // namespace

class TestSolo : public QObject {
    Q_OBJECT

private slots:
    void init() { QVERIFY(m_dir.isValid()); }

    // Each level goes to the opponent's command line, 127.0.0.1 and the level to the client's; the
    // window hides while the client is open, and when it closes, the opponent stops and the window
    // reports the client's status. The level is there again at the next start.
    void levelAndAddressReachThePrograms_data() {
        QTest::addColumn<int>("level");
        for (int level = 1; level <= 4; ++level) {
            QTest::addRow("level %d", level) << level;
        }
    }
    void levelAndAddressReachThePrograms() {
        QFETCH(int, level);
        if (!nobodyRunsTheOpponent()) {
            QSKIP("nobody cannot run the opponent from this build tree");
        }
        const QString settings = m_dir.filePath(QString("level%1.ini").arg(level));
        const Started started = startAt(settings, level);
        QVERIFY(started.solo);
        const Solo& solo = *started.solo;
        const quint16 port = started.port;
        QSignalSpy& finished = *started.finished;
        QCOMPARE(solo.window->level(), level);
        QVERIFY2(solo.clientRuns(), qPrintable(solo.child<QLabel>("message")->text()));
        QCOMPARE(solo.window->problem(), SoloWindow::Problem::None);
        QVERIFY(!solo.window->isVisible());

        const QStringList opponent = solo.window->opponentProcess().arguments();
        QCOMPARE(opponent.mid(opponent.indexOf("--listen"), 6),
                 (QStringList{"--listen", "127.0.0.1", "--port", QString::number(port), "--level",
                              QString::number(level)}));
        QCOMPARE(solo.window->opponentProcess().state(), QProcess::Running);
        QCOMPARE(solo.window->clientProcess().program(), QString(VELTARIN_CLIENT_PATH));
        QCOMPARE(solo.window->clientProcess().arguments(),
                 (QStringList{"--level", QString::number(level), "127.0.0.1"}));

        // The player closes the client window.
        ::kill(static_cast<pid_t>(solo.window->clientProcess().processId()), SIGTERM);
        QVERIFY(finished.wait(LongWaitMs));
        QCOMPARE(solo.window->opponentProcess().state(), QProcess::NotRunning);

        Solo again(settings, testing::freePort());
        QCOMPARE(again.window->level(), level);
    }

    // The opponent keeps its games in the folder the window gives it, which the opponent's user
    // may write (nobody, when the window runs as root): a game left there comes back at the next
    // «Играть», to a new opponent, with the board it had.
    void opponentKeepsItsGamesForTheNextPlay() {
        if (!nobodyRunsTheOpponent()) {
            QSKIP("nobody cannot run the opponent from this build tree");
        }
        // As root, a folder of nobody's, as the product makes in /var/tmp, where nobody reaches.
        QString folder = m_dir.filePath("opponent");
        uid_t owner = ::getuid();
        if (::geteuid() == 0) {
            folder = QStringLiteral("/var/tmp/veltarin-test-%1").arg(::getpid());
            owner = ::getpwnam("nobody")->pw_uid;
            const UserFolder made = folderForUser(folder, owner, ::getgrnam("nogroup")->gr_gid);
            QVERIFY2(made.why.isEmpty(), qPrintable(made.why));
        }
        const auto removeFolder = qScopeGuard([&] {
            if (::geteuid() == 0) {
                QDir(folder).removeRecursively();
            }
        });
        QByteArray board;
        for (int run = 0; run < 2; ++run) {
            const Started started =
                startAt(m_dir.filePath("kept.ini"), 2, VELTARIN_CLIENT_PATH, folder);
            QVERIFY(started.solo);
            QVERIFY2(started.solo->clientRuns(),
                     qPrintable(started.solo->child<QLabel>("message")->text()));
            const QByteArray seen = opponentsBoard(started.port);
            QCOMPARE(seen.size(), 100);
            if (run == 0) {
                board = seen;
                const QStringList files = QDir(folder).entryList({"*.game"}, QDir::Files);
                QCOMPARE(files.size(), 1);
                QCOMPARE(QFileInfo(QDir(folder).filePath(files.first())).ownerId(), owner);
            } else {
                QCOMPARE(seen, board); // the same game, kept across the opponent's runs
            }
            ::kill(static_cast<pid_t>(started.solo->window->clientProcess().processId()), SIGTERM);
            QVERIFY(started.finished->wait(LongWaitMs));
            QCOMPARE(started.solo->window->opponentProcess().state(), QProcess::NotRunning);
        }
    }

    // The keyboard alone: the arrows choose the level, Return plays from any control.
    void keyboardChoosesAndPlays() {
        QTcpServer other; // so that «Играть» stops at once at "served", starting nothing
        QVERIFY(other.listen(QHostAddress::LocalHost, 0));
        Solo solo(m_dir.filePath("keys.ini"), other.serverPort());
        QVERIFY(QTest::qWaitForWindowExposed(solo.window.get()));
        auto* strongest = solo.child<QRadioButton>("level4");
        strongest->setFocus();
        QTest::keyClick(strongest, Qt::Key_Up);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Up);
        QCOMPARE(solo.window->level(), 2);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QVERIFY(QTest::qWaitFor(
            [&] { return solo.window->problem() == SoloWindow::Problem::PortServed; }, LongWaitMs));
        QCOMPARE(Solo(m_dir.filePath("keys.ini"), other.serverPort()).window->level(), 2);
    }

    // The focus starts on the level chosen last: Down checks the next one, and Return plays that
    // one, not the level checked before.
    void focusStartsOnTheRememberedLevel() {
        QTcpServer other; // so that «Играть» stops at once at "served", starting nothing
        QVERIFY(other.listen(QHostAddress::LocalHost, 0));
        const QString settings = m_dir.filePath("remembered.ini");
        {
            Solo first(settings, other.serverPort());
            QVERIFY(QTest::qWaitForWindowExposed(first.window.get()));
            first.choose(2);
            first.press("play");
            QVERIFY(QTest::qWaitFor(
                [&] { return first.window->problem() == SoloWindow::Problem::PortServed; },
                LongWaitMs));
        }
        Solo solo(settings, other.serverPort());
        solo.window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(solo.window.get()));
        QCOMPARE(QApplication::focusWidget(), solo.child<QRadioButton>("level2"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
        QCOMPARE(solo.window->level(), 3);
        QCOMPARE(QApplication::focusWidget(), solo.child<QRadioButton>("level3"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QVERIFY(QTest::qWaitFor(
            [&] { return solo.window->problem() == SoloWindow::Problem::PortServed; }, LongWaitMs));
        QCOMPARE(Solo(settings, other.serverPort()).window->level(), 3);
    }

    // Another program serves the port: the window says so, starts no opponent, and opens the
    // client alone when asked, to play whoever serves it.
    void portServedIsSaid() {
        QTcpServer other;
        QVERIFY(other.listen(QHostAddress::LocalHost, 0));
        Solo solo(m_dir.filePath("served.ini"), other.serverPort());
        QVERIFY(QTest::qWaitForWindowExposed(solo.window.get()));
        solo.press("play");
        QVERIFY(QTest::qWaitFor(
            [&] { return solo.window->problem() == SoloWindow::Problem::PortServed; }, LongWaitMs));
        QCOMPARE(solo.child<QLabel>("message")->text(),
                 texts::solo::portServed(other.serverPort()));
        QVERIFY(solo.child<QLabel>("message")->isVisible());
        QVERIFY(!solo.child<QLineEdit>("command")->isVisible());
        QVERIFY(solo.window->opponentProcess().program().isEmpty()); // never started
        QVERIFY(solo.child<QPushButton>("play")->isEnabled());

        QSignalSpy finished(solo.window.get(), &SoloWindow::finished);
        QVERIFY(solo.child<QPushButton>("alone")->isVisible());
        solo.press("alone");
        QVERIFY(QTest::qWaitFor([&] { return solo.clientRuns(); }, LongWaitMs));
        QCOMPARE(solo.window->clientProcess().arguments(), QStringList{"127.0.0.1"});
        ::kill(static_cast<pid_t>(solo.window->clientProcess().processId()), SIGTERM);
        QVERIFY(finished.wait(LongWaitMs));
    }

    // The opponent may not bind a port below 1024 (it runs as nobody, or as an ordinary user
    // without the right): the window says so, with the command that grants the right, ready to
    // copy, and still offers the client.
    void missingRightIsSaidWithTheCommand() {
        if (!nobodyRunsTheOpponent()) {
            QSKIP("nobody cannot run the opponent from this build tree");
        }
        // A port below 1024 that nothing serves just now.
        quint16 port = 0;
        for (quint16 p = 1023; p > 900 && port == 0; --p) {
            QTcpSocket s;
            s.connectToHost(QHostAddress::LocalHost, p);
            if (!s.waitForConnected(1000) && s.error() == QAbstractSocket::ConnectionRefusedError) {
                port = p;
            }
        }
        QVERIFY(port != 0);
        Solo solo(m_dir.filePath("right.ini"), port);
        QVERIFY(QTest::qWaitForWindowExposed(solo.window.get()));
        solo.press("play");
        QVERIFY(QTest::qWaitFor(
            [&] {
                return solo.window->problem() != SoloWindow::Problem::None || solo.clientRuns();
            },
            LongWaitMs));
        if (solo.clientRuns()) {
            QSKIP("the opponent has the right to bind low ports here");
        }
        QCOMPARE(solo.window->problem(), SoloWindow::Problem::NoRight);
        QCOMPARE(solo.child<QLabel>("message")->text(), texts::solo::noRight(port));
        auto* command = solo.child<QLineEdit>("command");
        QVERIFY(command->isVisible() && command->isReadOnly());
        QCOMPARE(command->text(), "sudo setcap cap_net_bind_service=+ep '" +
                                      QFileInfo(testing::opponentPath()).absoluteFilePath() + "'");
        QVERIFY(solo.child<QPushButton>("alone")->isVisible());
        QCOMPARE(solo.window->opponentProcess().exitCode(), 2);
    }

    // Any other failure of the opponent is said with its own line, and the client is offered.
    void otherFailureShowsTheOpponentsLine() {
        if (!nobodyRunsTheOpponent()) {
            QSKIP("nobody cannot run the opponent from this build tree");
        }
        Solo solo(m_dir.filePath("bogus.ini"), testing::freePort(), VELTARIN_CLIENT_PATH,
                  {"--bogus"});
        QVERIFY(QTest::qWaitForWindowExposed(solo.window.get()));
        solo.press("play");
        QVERIFY(QTest::qWaitFor([&] { return solo.window->problem() != SoloWindow::Problem::None; },
                                LongWaitMs));
        QCOMPARE(solo.window->problem(), SoloWindow::Problem::Failed);
        QCOMPARE(solo.child<QLabel>("message")->text(),
                 texts::solo::failed("veltarin-opponent: Unknown option 'bogus'."));
        QVERIFY(solo.child<QPushButton>("alone")->isVisible());
        QVERIFY(!solo.child<QLineEdit>("command")->isVisible());
    }

    // A whole game at level 1 through the window: the client, a person's window played by a
    // script, opens with 127.0.0.1 in its box and plays the opponent to the end.
    void wholeGameAtLevelOne() {
        if (!nobodyRunsTheOpponent()) {
            QSKIP("nobody cannot run the opponent from this build tree");
        }
        const QString reportPath = m_dir.filePath("report");
        qputenv("VELTARIN_SOLO_TEST_REPORT", reportPath.toLocal8Bit());
        const Started started = startAt(m_dir.filePath("game.ini"), 1, VELTARIN_SOLO_PLAYER_PATH);
        QVERIFY(started.solo);
        const Solo& solo = *started.solo;
        QSignalSpy& finished = *started.finished;
        QVERIFY2(solo.window->problem() == SoloWindow::Problem::None,
                 qPrintable(solo.child<QLabel>("message")->text()));
        QVERIFY(!finished.isEmpty() || finished.wait(120'000));
        QCOMPARE(finished.first().first().toInt(), 0);
        QVERIFY(solo.window->opponentProcess().arguments().join(' ').contains("--level 1"));
        QCOMPARE(solo.window->opponentProcess().state(), QProcess::NotRunning);
        QFile report(reportPath);
        QVERIFY(report.open(QIODevice::ReadOnly));
        const QStringList lines = QString::fromUtf8(report.readAll()).split('\n');
        QCOMPARE(lines.value(0), QString("address 127.0.0.1"));
        const QString result = lines.value(1).mid(QString("result ").size());
        QVERIFY2(result == texts::YouLost || result.startsWith(texts::WinPrefix),
                 qPrintable(result));
        qInfo("%s after %s", qPrintable(result), qPrintable(lines.value(2)));
    }

    // Under each level played, what the record says of it; nothing under a level not played, and
    // nothing at all without a record. A host's game at a level is no game against the computer.
    // The lines are the same from the summary beside the record, there as the window is built,
    // and from the record itself when the summary is gone or the record changed behind it.
    void recordShowsUnderEachLevel_data() {
        QTest::addColumn<QString>("summary"); // what happens to it before the window starts
        QTest::addRow("summary") << "kept";
        QTest::addRow("summary gone") << "removed";
        QTest::addRow("record changed") << "stale";
    }
    void recordShowsUnderEachLevel() {
        QFETCH(QString, summary);
        const QString record =
            m_dir.filePath(QStringLiteral("levels-%1.sqlite").arg(QTest::currentDataTag()));
        for (const store::FinishedGame& game : {
                 finished("2026-12-30T10:00:00Z", 1, true, 70),
                 finished("2026-12-30T11:00:00Z", 1, false, 90),
                 finished("2026-12-30T12:00:00Z", 1, true, 61),
                 finished("2026-12-30T13:00:00Z", 3, false, 80),
                 finished("2026-12-30T14:00:00Z", 2, true, 30, store::FinishedGame::Role::Host),
             }) {
            QCOMPARE(store::recordGame(game, record), QString());
        }
        const QString summaryFile = store::summaryPath(record);
        QVERIFY(QFileInfo::exists(summaryFile));
        if (summary == "removed") {
            QVERIFY(QFile::remove(summaryFile));
        } else if (summary == "stale") {
            // The summary of the record as it was before its last game.
            QFile file(summaryFile);
            QVERIFY(file.open(QIODevice::ReadOnly));
            const QByteArray before = file.readAll();
            file.close();
            QCOMPARE(store::recordGame(finished("2026-12-30T15:00:00Z", 3, true, 53), record),
                     QString());
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(before);
        }
        const QString third = summary == "stale" ? "Игр: 2, побед: 1, лучшая победа: 53 выстрела"
                                                 : "Игр: 1, побед: 0";
        Solo solo(m_dir.filePath("record.ini"), testing::freePort(), VELTARIN_CLIENT_PATH, {},
                  record);
        if (summary == "kept") {
            // Read from the summary as the window is made, before its first paint.
            QCOMPARE(solo.child<QLabel>("record1")->text(),
                     QString("Игр: 3, побед: 2, лучшая победа: 61 выстрел"));
        }
        QVERIFY(QTest::qWaitForWindowExposed(solo.window.get()));
        QTRY_VERIFY(solo.child<QLabel>("record1")->isVisible());
        QCOMPARE(solo.child<QLabel>("record1")->text(),
                 QString("Игр: 3, побед: 2, лучшая победа: 61 выстрел"));
        QTRY_COMPARE(solo.child<QLabel>("record3")->text(), third);
        QVERIFY(solo.child<QLabel>("record3")->isVisible());
        QVERIFY(!solo.child<QLabel>("record2")->isVisible());
        QVERIFY(!solo.child<QLabel>("record4")->isVisible());
        // What the record said is in the summary again for the next start.
        QVERIFY(store::readSummary(record));

        Solo fresh(m_dir.filePath("fresh.ini"), testing::freePort(), VELTARIN_CLIENT_PATH, {},
                   m_dir.filePath("none.sqlite"));
        QVERIFY(QTest::qWaitForWindowExposed(fresh.window.get()));
        QTest::qWait(50);
        for (int level = 1; level <= 4; ++level) {
            QVERIFY(!fresh.child<QLabel>(QString("record%1").arg(level))->isVisible());
        }
    }

    // The word for the shots agrees with the number, as Russian counts.
    void shotsAgreeWithTheirNumber_data() {
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("word");
        QTest::addRow("20") << 20 << "выстрелов";
        QTest::addRow("21") << 21 << "выстрел";
        QTest::addRow("22") << 22 << "выстрела";
        QTest::addRow("24") << 24 << "выстрела";
        QTest::addRow("25") << 25 << "выстрелов";
        QTest::addRow("11") << 11 << "выстрелов";
        QTest::addRow("12") << 12 << "выстрелов";
        QTest::addRow("101") << 101 << "выстрел";
        QTest::addRow("111") << 111 << "выстрелов";
        QTest::addRow("113") << 113 << "выстрелов";
        QTest::addRow("103") << 103 << "выстрела";
    }
    void shotsAgreeWithTheirNumber() {
        QFETCH(int, count);
        QTEST(texts::solo::shotsWord(count), "word");
    }

    // The chart's series: the client's wins against each level, placed by their order among all
    // the wins (in time, whatever order the record gives them), with each level's mean.
    void chartHoldsEachLevelsWins() {
        const std::vector<store::FinishedGame> games{
            finished("2026-12-30T12:00:00Z", 4, true, 50),
            finished("2026-12-30T10:00:00Z", 1, true, 70),
            finished("2026-12-30T11:00:00Z", 1, false, 90),
            finished("2026-12-30T13:00:00Z", 1, true, 61),
            finished("2026-12-30T14:00:00Z", 2, true, 30, store::FinishedGame::Role::Host),
        };
        const std::vector<ui::WinSeries> series = ui::winSeries(games);
        QCOMPARE(series.size(), std::size_t(2));
        QCOMPARE(series[0].level, 1);
        QCOMPARE(series[0].wins, (std::vector<QPointF>{{1, 70}, {3, 61}}));
        QCOMPARE(series[0].mean, 65.5);
        QCOMPARE(series[1].level, 4);
        QCOMPARE(series[1].wins, (std::vector<QPointF>{{2, 50}}));
        QCOMPARE(series[1].mean, 50.0);
        QVERIFY(ui::winSeries({finished("2026-12-30T11:00:00Z", 1, false, 90)}).empty());
    }

    // «Статистика» reads the record when pressed and opens the chart of what it holds then.
    void statisticsButtonOpensTheChart() {
        const QString record = m_dir.filePath("chart.sqlite");
        Solo solo(m_dir.filePath("chart.ini"), testing::freePort(), VELTARIN_CLIENT_PATH, {},
                  record);
        QVERIFY(QTest::qWaitForWindowExposed(solo.window.get()));
        QCOMPARE(store::recordGame(finished("2026-12-30T10:00:00Z", 2, true, 64), record),
                 QString());
        solo.press("statistics");
        auto* chart = solo.window->findChild<ui::StatisticsWindow*>("statisticsWindow");
        QVERIFY(chart);
        QVERIFY(QTest::qWaitForWindowExposed(chart));
        QCOMPARE(chart->windowTitle(), QString("Вельтарин - Статистика"));
        QCOMPARE(chart->series().size(), std::size_t(1));
        QCOMPARE(chart->series()[0].wins, (std::vector<QPointF>{{1, 64}}));
        QVERIFY(!chart->grab().isNull());
        chart->close();
    }

private:
    QTemporaryDir m_dir;
};

QTEST_MAIN(TestSolo)
#include "tst_solo.moc"
