// Load: 200 scripted clients play whole games at once against one veltarin-opponent process, then
// 200 more. Every game must end with the same account on both sides (no message lost or mixed up
// between games), the program's peak memory must stay bounded, and the second wave must not need
// more memory than the first (a finished game gives back what it took). Each client of a wave
// comes from an address of its own (one address plays at most 8 games at once), the same one in
// both waves, and the second wave brings another board: each of its games is a new one.
#include "opponent/server.h"
#include "opponent/tests/socket_client.h"
#include "tests/support/fleets.h"
#include "tests/support/opponent_process.h"
#include "tests/support/process_status.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QTest>

#include <memory>
#include <vector>

using testing::OpponentProcess;
using testing::ScriptedClient;
using testing::SocketClient;

namespace {

constexpr int Clients = 200;
// Peak resident memory allowed with all games of a wave running. Qt's start takes about 15 MB and
// a game of the computer player about 130 KB (its sampled fleets); the sanitizers' shadow memory
// and quarantine multiply that.
// What the second wave may add to the first one's peak: allocator slack, not a game's worth each.
// AddressSanitizer holds freed memory back in its quarantine (256 MB by default), so there the
// second wave's peak says nothing about games that keep their memory; the limit on games still
// catches games that are never freed.
// With nothing to compare, the sanitizer build plays one wave, which also halves its time there.
#if defined(__SANITIZE_ADDRESS__)
constexpr qint64 PeakLimitKiB = 512 * 1024;
constexpr bool CompareWaves = false;
constexpr int Waves = 1;
#else
constexpr qint64 PeakLimitKiB = 96 * 1024;
constexpr bool CompareWaves = true;
constexpr int Waves = 2;
#endif
constexpr qint64 WaveGrowthKiB = 8 * 1024;

// The first wave's fleet, and the second's: another one, so that a game taken up is a new game.
std::string boardOfWave(int wave) {
    return std::string(wave == 0 ? testing::ClassicBoard : testing::OtherBoard);
}

ScriptedClient clientModel(int i) {
    // Most games are short with both sides moving; some clients only miss or fire at random, so
    // that the opponent plays whole games to its win as well.
    auto plan = ScriptedClient::Plan::Mixed;
    if (i % 10 == 0) {
        plan = ScriptedClient::Plan::Lose;
    } else if (i % 10 < 4) {
        plan = ScriptedClient::Plan::Random;
    }
    return ScriptedClient(boardOfWave(i / Clients), plan, std::uint64_t(i) + 1);
}

} // namespace

class TestOpponentLoad : public QObject {
    Q_OBJECT

private slots:
    void twoHundredGamesAtOnce() {
        OpponentProcess opponent;
        // At the program's own write gap: the clients read each arrival as one message, and 200
        // of them in one process are read late enough that a shorter gap joins two writes.
        QVERIFY(opponent.start(
            {"--think-ms", "0", "--seed", "2024", "--max-games", QString::number(Clients + 8)}));
        const QString pid = QString::number(opponent.process.processId());
        const QRegularExpression form(QStringLiteral(R"(^(\S+) (won|lost): .*$)"));
        qint64 firstPeakKiB = 0;
        int linesBefore = 0;

        for (int wave = 0; wave < Waves; ++wave) {
            std::vector<std::unique_ptr<SocketClient>> clients;
            clients.push_back(testing::connectedClient(opponent.port, clientModel(wave * Clients)));
            QVERIFY(clients.front());
            QElapsedTimer clock;
            clock.start();
            for (int i = 1; i < Clients; ++i) {
                clients.push_back(std::make_unique<SocketClient>(
                    QHostAddress::LocalHost, opponent.port, clientModel(wave * Clients + i),
                    testing::Cut::Whole, QHostAddress(QStringLiteral("127.0.1.%1").arg(i))));
            }
            const auto allOver = [&] {
                for (const auto& c : clients) {
                    if (!c->model.over()) {
                        return false;
                    }
                }
                return true;
            };
            QTRY_VERIFY_WITH_TIMEOUT(allOver(), 240'000);
            const qint64 playMs = clock.elapsed();
            QTRY_COMPARE_WITH_TIMEOUT(opponent.output().count('\n'), linesBefore + Clients, 10'000);
            const qint64 peakKiB = testing::statusKb(pid, "VmHWM");

            // Each client's account against the program's line for it.
            QHash<QString, QString> lines;
            const QList<QByteArray> all = opponent.output().split('\n');
            for (qsizetype n = linesBefore; n < all.size(); ++n) {
                const QString line = QString::fromLocal8Bit(all[n]);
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
                // Every game opens with "Ready" (a finished game is never taken up again).
                QVERIFY(!m.messages.empty());
                QCOMPARE(m.messages.front(), std::string("Ready"));
                QVERIFY(!m.sawWait);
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
            qInfo("wave %d: %d games in %lld ms; opponent won %d; shots: opponent %d, "
                  "clients %d; opponent's peak memory %lld KiB",
                  wave + 1, Clients, playMs, opponentWins, opponentShots, clientShots, peakKiB);
            QVERIFY(peakKiB > 0);
            QVERIFY2(peakKiB < PeakLimitKiB, qPrintable(QString::number(peakKiB)));
            if (wave == 0) {
                firstPeakKiB = peakKiB;
            } else if (CompareWaves) {
                QVERIFY2(peakKiB - firstPeakKiB < WaveGrowthKiB,
                         qPrintable(QStringLiteral("peak %1 KiB after the first wave, %2 KiB now")
                                        .arg(firstPeakKiB)
                                        .arg(peakKiB)));
            }
            linesBefore += Clients;

            // The clients leave; their games go with them before the next wave comes.
            for (auto& c : clients) {
                c->socket.disconnectFromHost();
            }
            clients.clear();
            QTest::qWait(200);
        }

        QVERIFY(opponent.stop(10'000));
    }
};

QTEST_GUILESS_MAIN(TestOpponentLoad)
#include "tst_opponent_load.moc"
