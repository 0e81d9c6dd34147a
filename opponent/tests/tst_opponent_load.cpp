// Load: 200 scripted clients play whole games at once against one veltarin-opponent process.
// Every game must end with the same account on both sides (no message lost or mixed up between
// games), and the program's peak memory must stay bounded.
#include "opponent/tests/opponent_process.h"

#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QTest>

#include <memory>
#include <vector>

using testing::OpponentProcess;
using testing::ScriptedClient;
using testing::SocketClient;

namespace {

constexpr int Clients = 200;
// Peak resident memory allowed for the program with all games running: Qt's own start-up takes
// about 15 MB, a game a few kilobytes; the sanitizer build's shadow memory takes the rest.
constexpr qint64 PeakLimitKiB = 256 * 1024;

qint64 statusKiB(qint64 pid, const char* field) {
    QFile f(QStringLiteral("/proc/%1/status").arg(pid));
    if (!f.open(QIODevice::ReadOnly)) {
        return -1;
    }
    for (const QByteArray& line : f.readAll().split('\n')) {
        if (line.startsWith(field)) {
            return line.mid(qsizetype(qstrlen(field))).trimmed().split(' ').first().toLongLong();
        }
    }
    return -1;
}

} // namespace

class TestOpponentLoad : public QObject {
    Q_OBJECT

private slots:
    void twoHundredGamesAtOnce() {
        OpponentProcess opponent(
            {"--think-ms", "0", "--seed", "2024", "--max-games", QString::number(Clients + 8)});
        // One client first, to know the program listens; it then plays like the others.
        std::vector<std::unique_ptr<SocketClient>> clients;
        auto model = [](int i) {
            // Most games are short with both sides moving; some clients only miss or fire at
            // random, so that the opponent plays whole games to its win as well.
            auto plan = ScriptedClient::Plan::Mixed;
            if (i % 10 == 0) {
                plan = ScriptedClient::Plan::Lose;
            } else if (i % 10 < 4) {
                plan = ScriptedClient::Plan::Random;
            }
            return ScriptedClient(testing::classicFleet(), plan, std::uint64_t(i) + 1);
        };
        clients.push_back(opponent.connect(model(0)));
        QVERIFY(clients.front());
        QElapsedTimer clock;
        clock.start();
        for (int i = 1; i < Clients; ++i) {
            clients.push_back(
                std::make_unique<SocketClient>(QHostAddress::LocalHost, opponent.port, model(i)));
        }
        const auto allOver = [&] {
            for (const auto& c : clients) {
                if (!c->model.over()) {
                    return false;
                }
            }
            return true;
        };
        QTRY_VERIFY_WITH_TIMEOUT(allOver(), 55'000);
        const qint64 playMs = clock.elapsed();
        QTRY_COMPARE_WITH_TIMEOUT(opponent.output().count('\n'), Clients, 10'000);
        const qint64 pid = opponent.process.processId();
        const qint64 peakKiB = statusKiB(pid, "VmHWM:");
        const qint64 nowKiB = statusKiB(pid, "VmRSS:");

        // Each client's account against the program's line for it.
        QHash<QString, QString> lines;
        const QRegularExpression form(QStringLiteral(R"(^(\S+) (won|lost): .*$)"));
        for (const QByteArray& raw : opponent.output().split('\n')) {
            const QString line = QString::fromLocal8Bit(raw);
            const QRegularExpressionMatch m = form.match(line);
            if (m.hasMatch()) {
                lines.insert(m.captured(1), line);
            }
        }
        QCOMPARE(lines.size(), Clients);
        int opponentShots = 0;
        int clientShots = 0;
        int opponentWins = 0;
        for (const auto& c : clients) {
            const ScriptedClient& m = c->model;
            QVERIFY(m.sawWait);
            QCOMPARE(m.readies, 1);
            QCOMPARE(m.boards, 1);
            QCOMPARE(m.wrongReports, 0);
            QCOMPARE(m.repeatedCells, 0);
            const QString expected = QStringLiteral("%1 %2: opponent %3 shots, client %4 shots")
                                         .arg(c->name(), m.won ? "lost" : "won")
                                         .arg(m.opponentShots)
                                         .arg(m.shots);
            QCOMPARE(lines.value(c->name()), expected);
            opponentShots += m.opponentShots;
            clientShots += m.shots;
            opponentWins += m.lost ? 1 : 0;
        }
        qInfo("%d games in %lld ms; opponent won %d; shots: opponent %d, clients %d; "
              "opponent memory: peak %lld KiB, now %lld KiB",
              Clients, playMs, opponentWins, opponentShots, clientShots, peakKiB, nowKiB);
        QVERIFY(peakKiB > 0);
        QVERIFY2(peakKiB < PeakLimitKiB, qPrintable(QString::number(peakKiB)));

        // Every game closes with its client.
        clients.clear();
        opponent.process.terminate();
        QVERIFY(opponent.process.waitForFinished(10'000));
        QCOMPARE(opponent.process.exitCode(), 0);
    }
};

QTEST_GUILESS_MAIN(TestOpponentLoad)
#include "tst_opponent_load.moc"
