// The opponent's server on loopback with scripted clients: whole games in every cutting of the
// bytes, the opening's separate writes, junk, idle clients, the limit on games, clients that go
// away or never read, and clients that come back to the game they left.
#include "game/battle.h"
#include "opponent/server.h"
#include "opponent/tests/socket_client.h"
#include "protocol/decoder.h"

#include <QDir>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

using namespace std::chrono_literals;
using opponent::Server;
using opponent::ServerOptions;
using testing::Cut;
using testing::ScriptedClient;
using testing::SocketClient;

Q_DECLARE_METATYPE(ScriptedClient::Plan)
Q_DECLARE_METATYPE(testing::Cut)

namespace {

constexpr int Patience = 20'000; // ms; generous for the sanitizer build

ServerOptions testOptions(const net::IpAddress& address = net::IpAddress::loopbackV4()) {
    ServerOptions options;
    options.address = address;
    options.port = 0; // a free port, read back after listen()
    options.seed = 1234;
    options.think = 0ms;
    options.gap = 2ms;
    return options;
}

std::unique_ptr<SocketClient> client(const Server& server, ScriptedClient::Plan plan,
                                     Cut cut = Cut::Whole, std::uint64_t seed = 1,
                                     const QHostAddress& host = QHostAddress::LocalHost) {
    return std::make_unique<SocketClient>(host, server.port(),
                                          ScriptedClient(testing::classicFleet(), plan, seed), cut);
}

// A client that the test plays by hand, for the games it leaves and takes up again: it keeps every
// read as it came and decodes them.
struct Peer {
    // `from`: the loopback address to connect from (any of 127.0.0.0/8), 127.0.0.1 if null.
    explicit Peer(const Server& server, const QHostAddress& from = {}) {
        socket.setSocketOption(QAbstractSocket::LowDelayOption, 1);
        if (!from.isNull()) {
            socket.bind(from);
        }
        QObject::connect(&socket, &QTcpSocket::readyRead, &socket, [this] {
            const QByteArray data = socket.readAll();
            reads << data;
            decoder.feed(std::string_view(data.constData(), std::size_t(data.size())), messages);
            decoder.flush(messages); // each write of the server is one message
        });
        socket.connectToHost(QHostAddress::LocalHost, server.port());
    }
    ~Peer() { socket.abort(); }

    void send(const std::string& bytes) {
        socket.write(bytes.data(), qint64(bytes.size()));
        socket.flush();
    }
    // Reports a miss and waits until our move has ended: the shots we fired meanwhile, each
    // checked against `board` (a miss only on water; the kill rule is the scripted client's).
    std::vector<game::Cell> passTheMove(const std::string& board, int cellNumber) {
        const std::size_t from = messages.size();
        send(protocol::ShotMessage('N', cellNumber % 10 + 1, cellNumber / 10 + 1));
        std::vector<game::Cell> shots;
        const game::Grid fleet = testing::gridOf(board);
        const bool ended = QTest::qWaitFor(
            [&] {
                for (std::size_t i = from + shots.size(); i < messages.size(); ++i) {
                    const protocol::ShotReport r = protocol::readShotReport(messages[i]);
                    const game::Cell c{int(r.X), int(r.Y)};
                    shots.push_back(c);
                    if (!r.readable || !game::Grid::onBoard(c.X, c.Y) ||
                        (r.letter == 'N') != (fleet(c.X, c.Y) == 0)) {
                        wrongReports = true;
                    }
                    if (r.letter == 'N') {
                        return true;
                    }
                }
                return false;
            },
            Patience);
        wrongReports = wrongReports || !ended;
        return shots;
    }
    // The opening as a client plays it: "Ready", our board in answer to `board`. Returns ours.
    std::string open(const std::string& board) {
        if (!QTest::qWaitFor([&] { return !messages.empty(); }, Patience) ||
            messages.front() != protocol::ReadyMessage) {
            return {};
        }
        send(board);
        if (!QTest::qWaitFor([&] { return messages.size() >= 2; }, Patience)) {
            return {};
        }
        return messages[1];
    }
    // A hit on every ship cell of our board as this connection got it, the last a kill: the
    // client wins, and so we lose.
    void winAtOnce() {
        std::string ours;
        for (const std::string& m : messages) {
            if (protocol::classify(m) == protocol::MessageKind::Board) {
                ours = m;
            }
        }
        const std::vector<game::Cell> cells = testing::cellsOf(ours);
        for (std::size_t i = 0; i < cells.size(); ++i) {
            send(protocol::ShotMessage(i + 1 < cells.size() ? 'R' : 'Y', cells[i].X, cells[i].Y));
        }
    }

    QTcpSocket socket;
    QList<QByteArray> reads;
    protocol::StreamDecoder decoder;
    std::vector<std::string> messages;
    bool wrongReports = false;
};

// Apart enough that each message of the opening arrives in a read of its own.
ServerOptions returnOptions() {
    ServerOptions options = testOptions();
    options.gap = 30ms;
    return options;
}

const std::string ClassicBoard(testing::ClassicBoard);
const std::string OtherBoard(testing::OtherBoard);

// The game's line: peer, result from our side, both sides' shots.
const QRegularExpression
    GameLine(QStringLiteral(R"(^(\S+) (won|lost): opponent (\d+) shots, client (\d+) shots$)"));

} // namespace

class TestServer : public QObject {
    Q_OBJECT

private slots:
    // Whole games: the client and the server's line agree on the result and on every shot, our
    // reports are right by the client's fleet, whatever the cutting of the client's bytes.
    void wholeGame_data() {
        QTest::addColumn<ScriptedClient::Plan>("plan");
        QTest::addColumn<Cut>("cut");
        QTest::addColumn<QString>("address");
        QTest::newRow("win, whole") << ScriptedClient::Plan::Win << Cut::Whole << "127.0.0.1";
        QTest::newRow("loss, whole") << ScriptedClient::Plan::Lose << Cut::Whole << "127.0.0.1";
        QTest::newRow("random, whole") << ScriptedClient::Plan::Random << Cut::Whole << "127.0.0.1";
        QTest::newRow("random, byte by byte")
            << ScriptedClient::Plan::Random << Cut::Bytes << "127.0.0.1";
        QTest::newRow("win, coalesced")
            << ScriptedClient::Plan::Win << Cut::Coalesced << "127.0.0.1";
        QTest::newRow("random, coalesced")
            << ScriptedClient::Plan::Random << Cut::Coalesced << "127.0.0.1";
        QTest::newRow("random, junk between")
            << ScriptedClient::Plan::Random << Cut::Junk << "127.0.0.1";
        QTest::newRow("loss, over IPv6") << ScriptedClient::Plan::Lose << Cut::Whole << "::1";
    }
    void wholeGame() {
        QFETCH(ScriptedClient::Plan, plan);
        QFETCH(Cut, cut);
        QFETCH(QString, address);
        const QHostAddress host(address);
        Server server(testOptions(*net::IpAddress::parse(address)));
        if (!server.listen()) {
            QSKIP(qPrintable("cannot listen on " + address + ": " + server.errorString()));
        }
        QSignalSpy finished(&server, &Server::gameFinished);
        auto c = client(server, plan, cut, 7, host);
        QTRY_VERIFY_WITH_TIMEOUT(c->model.over(), Patience);
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, Patience);

        const QString line = finished.at(0).at(0).toString();
        const QRegularExpressionMatch m = GameLine.match(line);
        QVERIFY2(m.hasMatch(), qPrintable(line));
        QCOMPARE(m.captured(1), c->name());
        QCOMPARE(m.captured(2), c->model.won ? QStringLiteral("lost") : QStringLiteral("won"));
        QCOMPARE(m.captured(3).toInt(), c->model.opponentShots);
        QCOMPARE(m.captured(4).toInt(), c->model.shots);
        QCOMPARE(c->model.wrongReports, 0);
        QCOMPARE(c->model.repeatedCells, 0);
        if (plan == ScriptedClient::Plan::Win) {
            QVERIFY(c->model.won);
            QCOMPARE(c->model.opponentShots, 0);
        }
        if (plan == ScriptedClient::Plan::Lose) {
            QVERIFY(c->model.lost);
        }

        // After the end the connection stays open until the client closes it.
        QTest::qWait(50);
        QCOMPARE(c->socket.state(), QAbstractSocket::ConnectedState);
        QCOMPARE(server.activeGames(), 1);
        QSignalSpy closed(&server, &Server::gameClosed);
        c->socket.disconnectFromHost();
        QTRY_COMPARE_WITH_TIMEOUT(server.activeGames(), 0, Patience);
        QCOMPARE(closed.size(), 1);
        QCOMPARE(finished.size(), 1);
    }

    // The opening answers the client, so its order, not a clock, keeps its messages apart:
    // "Ready" and nothing more until the client's board has come, then our board; a client
    // that waits for ours instead gets it after the board wait. Either way each arrives alone.
    void openingAnswersTheClient_data() {
        QTest::addColumn<bool>("clientSendsItsBoard");
        QTest::newRow("the client's board first") << true;
        QTest::newRow("a client that waits for ours") << false;
    }
    void openingAnswersTheClient() {
        QFETCH(bool, clientSendsItsBoard);
        ServerOptions options = testOptions();
        options.boardWait = clientSendsItsBoard ? 10min : 200ms;
        Server server(options);
        QVERIFY(server.listen());
        Peer p(server);
        QTRY_COMPARE_WITH_TIMEOUT(p.reads.size(), 1, Patience);
        QCOMPARE(p.reads.at(0), QByteArray("Ready")); // never "Wait": our fleet is placed
        if (clientSendsItsBoard) {
            QTest::qWait(100);
            QCOMPARE(p.reads.size(), 1);
            p.send(ClassicBoard);
        }
        QTRY_COMPARE_WITH_TIMEOUT(p.reads.size(), 2, Patience);
        QCOMPARE(p.reads.at(1).size(), 100);
        QTest::qWait(100);
        QCOMPARE(p.reads.size(), 2); // nothing more until the client moves
    }

    // A client that had "Ready" and sends no board is dropped after the deadline, so that
    // silent connections cannot take every game's slot.
    void silentClientDropped() {
        ServerOptions options = testOptions();
        options.boardDeadline = 300ms;
        options.maxGames = 1;
        Server server(options);
        QVERIFY(server.listen());
        Peer silent(server);
        QTRY_COMPARE_WITH_TIMEOUT(server.activeGames(), 1, Patience);
        QTRY_COMPARE_WITH_TIMEOUT(silent.socket.state(), QAbstractSocket::UnconnectedState,
                                  Patience);
        QTRY_COMPARE_WITH_TIMEOUT(server.activeGames(), 0, Patience);
        QCOMPARE(server.keptGames(), 0);
        Peer next(server);
        QVERIFY(!next.open(ClassicBoard).empty()); // the slot is free again
    }

    // Several games at once are independent: each ends on its own, with its own line.
    void gamesAtOnce() {
        Server server(testOptions());
        QVERIFY(server.listen());
        QSignalSpy finished(&server, &Server::gameFinished);
        std::vector<std::unique_ptr<SocketClient>> clients;
        for (int i = 0; i < 8; ++i) {
            clients.push_back(client(server, ScriptedClient::Plan::Random, Cut::Whole, 100 + i));
        }
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 8, Patience);
        QStringList names;
        for (const auto& c : clients) {
            // A game the server wins ends for it when it sends the last report, which the client
            // may not have read yet.
            QTRY_VERIFY_WITH_TIMEOUT(c->model.over(), Patience);
            QCOMPARE(c->model.wrongReports, 0);
            names << c->name();
        }
        for (const QList<QVariant>& args : finished) {
            const QRegularExpressionMatch m = GameLine.match(args.at(0).toString());
            QVERIFY(m.hasMatch());
            QVERIFY(names.removeOne(m.captured(1)));
        }
        QCOMPARE(server.activeGames(), 8);
    }

    // A client that goes away mid-game frees its game, and no line is written for it.
    void clientLeavesMidGame() {
        Server server(testOptions());
        QVERIFY(server.listen());
        QSignalSpy finished(&server, &Server::gameFinished);
        auto c = client(server, ScriptedClient::Plan::Random);
        c->answer = false;
        QTRY_VERIFY_WITH_TIMEOUT(c->model.boards == 1, Patience);
        c->send(protocol::BoardMessage(testing::classicFleet()) + "N 1, 1");
        QTRY_VERIFY_WITH_TIMEOUT(c->model.opponentShots >= 1, Patience);
        QCOMPARE(server.activeGames(), 1);
        c->socket.abort();
        QTRY_COMPARE_WITH_TIMEOUT(server.activeGames(), 0, Patience);
        QCOMPARE(finished.size(), 0);
    }

    // A client silent for the idle time is closed; traffic keeps one open.
    void idleClientClosed() {
        ServerOptions options = testOptions();
        options.idle = 300ms;
        options.boardWait = 50ms; // our board for clients that send none, before the idle time
        Server server(options);
        QVERIFY(server.listen());
        auto idle = client(server, ScriptedClient::Plan::Random);
        idle->answer = false;
        auto busy = client(server, ScriptedClient::Plan::Random);
        busy->answer = false;
        QTRY_COMPARE_WITH_TIMEOUT(server.activeGames(), 2, Patience);
        QTRY_VERIFY_WITH_TIMEOUT(busy->model.boards == 1, Patience);
        for (int i = 0; i < 10; ++i) {
            busy->send("Wait"); // read and ignored, but traffic
            QTest::qWait(60);
        }
        QCOMPARE(busy->socket.state(), QAbstractSocket::ConnectedState);
        QTRY_COMPARE_WITH_TIMEOUT(idle->socket.state(), QAbstractSocket::UnconnectedState,
                                  Patience);
        QCOMPARE(busy->socket.state(), QAbstractSocket::ConnectedState);
        QTRY_COMPARE_WITH_TIMEOUT(busy->socket.state(), QAbstractSocket::UnconnectedState,
                                  Patience);
        QTRY_COMPARE_WITH_TIMEOUT(server.activeGames(), 0, Patience);
    }

    // A client beyond the limit is told nothing and closed; a place that frees up is taken again.
    void maxGames() {
        ServerOptions options = testOptions();
        options.maxGames = 2;
        Server server(options);
        QVERIFY(server.listen());
        auto first = client(server, ScriptedClient::Plan::Random);
        auto second = client(server, ScriptedClient::Plan::Random);
        first->answer = second->answer = false;
        QTRY_VERIFY_WITH_TIMEOUT(first->model.readies == 1 && second->model.readies == 1, Patience);
        auto third = client(server, ScriptedClient::Plan::Random);
        QTRY_COMPARE_WITH_TIMEOUT(third->socket.state(), QAbstractSocket::UnconnectedState,
                                  Patience);
        QVERIFY(third->received.isEmpty());
        QCOMPARE(server.activeGames(), 2);

        first->socket.abort();
        QTRY_COMPARE_WITH_TIMEOUT(server.activeGames(), 1, Patience);
        auto fourth = client(server, ScriptedClient::Plan::Win);
        QTRY_VERIFY_WITH_TIMEOUT(fourth->model.won, Patience);
    }

    // More unsent bytes for a client than the bound closes it. A whole game writes under a
    // kilobyte, so only a bound below one message shows it on loopback.
    void unsentBoundCloses() {
        ServerOptions options = testOptions();
        options.maxUnsent = 50; // "Ready" fits, our board does not
        Server server(options);
        QVERIFY(server.listen());
        auto c = client(server, ScriptedClient::Plan::Random);
        QTRY_COMPARE_WITH_TIMEOUT(c->socket.state(), QAbstractSocket::UnconnectedState, Patience);
        QCOMPARE(c->received, QByteArray("Ready"));
        QTRY_COMPARE_WITH_TIMEOUT(server.activeGames(), 0, Patience);
    }

    // A client that never reads and floods us with junk: we keep nothing of it, and another
    // client's game goes on meanwhile.
    void floodWithoutReading() {
        Server server(testOptions());
        QVERIFY(server.listen());
        QTcpSocket flood;
        flood.connectToHost(QHostAddress::LocalHost, server.port());
        QVERIFY(flood.waitForConnected(Patience));
        flood.setReadBufferSize(1); // read nothing more than a byte
        const QByteArray junk(64 * 1024, '\x9b');
        auto c = client(server, ScriptedClient::Plan::Random, Cut::Whole, 5);
        for (int i = 0; i < 128 && !c->model.over(); ++i) {
            flood.write(junk);
            QTest::qWait(5);
        }
        QTRY_VERIFY_WITH_TIMEOUT(c->model.over(), Patience);
        QCOMPARE(flood.state(), QAbstractSocket::ConnectedState);
        QCOMPARE(server.activeGames(), 2);
    }

    void liveGamesPerAddress();
    void returnMidGame_data();
    void returnMidGame();
    void returnAfterTheEnd();
    void quickReturnTakesUpItsGame();
    void quickReturnWhileAnotherConnects();
    void keptGamesBounded();
    void keptGamesPerAddress_data();
    void keptGamesPerAddress();
    void keptGamesExpire();
    void gameGoesOnAfterARestart_data();
    void gameGoesOnAfterARestart();
    void gameFilesFollowTheBounds();
};

// The cells both lists hold.
std::vector<game::Cell> common(const std::vector<game::Cell>& a, const std::vector<game::Cell>& b) {
    std::vector<game::Cell> both;
    for (const game::Cell& c : a) {
        if (std::find(b.begin(), b.end(), c) != b.end()) {
            both.push_back(c);
        }
    }
    return both;
}

// One address plays at most 8 games at once: a ninth connection from there is closed without a
// word, while another address still gets a game, and a game that goes frees its place.
void TestServer::liveGamesPerAddress() {
    Server server(returnOptions());
    QVERIFY(server.listen());
    std::vector<std::unique_ptr<Peer>> crowd;
    for (int i = 0; i < 8; ++i) {
        crowd.push_back(std::make_unique<Peer>(server));
        QVERIFY(QTest::qWaitFor([&] { return !crowd.back()->messages.empty(); }, Patience));
        QCOMPARE(crowd.back()->messages.front(), std::string("Ready"));
    }
    Peer ninth(server);
    QTRY_COMPARE_WITH_TIMEOUT(ninth.socket.state(), QAbstractSocket::UnconnectedState, Patience);
    QVERIFY(ninth.reads.isEmpty());
    Peer elsewhere(server, QHostAddress(QStringLiteral("127.0.0.2")));
    QTRY_COMPARE_WITH_TIMEOUT(elsewhere.reads.size(), 1, Patience);
    QCOMPARE(elsewhere.reads[0], QByteArray("Ready"));
    QCOMPARE(server.activeGames(), 9);

    crowd.pop_back();
    QTRY_COMPARE_WITH_TIMEOUT(server.activeGames(), 8, Patience);
    Peer again(server);
    QTRY_COMPARE_WITH_TIMEOUT(again.reads.size(), 1, Patience);
    QCOMPARE(again.reads[0], QByteArray("Ready"));
}

void TestServer::returnMidGame_data() {
    QTest::addColumn<bool>("sameBoard");
    QTest::newRow("the same board: the game goes on") << true;
    QTest::newRow("another board: a game of its own, the kept one stays") << false;
}

// A client leaves mid-game and connects again from the same address: "Ready", and in answer to
// the board that the game it left holds, that game's board, each in a read of its own, and then
// the client's move. Its shots so far stand, the computer fires at none of its cells again and the
// counts go on to the end. Another board from there is another player: a new game with a fleet
// of its own, and the kept game stays for its owner.
void TestServer::returnMidGame() {
    QFETCH(bool, sameBoard);
    Server server(returnOptions());
    QVERIFY(server.listen());
    QSignalSpy finished(&server, &Server::gameFinished);

    auto first = std::make_unique<Peer>(server);
    const QByteArray ourBoard = QByteArray::fromStdString(first->open(ClassicBoard));
    QCOMPARE(ourBoard.size(), 100);
    const std::vector<game::Cell> before = first->passTheMove(ClassicBoard, 0);
    QVERIFY(!first->wrongReports);
    first->socket.disconnectFromHost();
    QTRY_COMPARE_WITH_TIMEOUT(server.activeGames(), 0, Patience);
    QCOMPARE(server.keptGames(), 1);

    Peer back(server);
    QTRY_COMPARE_WITH_TIMEOUT(back.reads.size(), 1, Patience);
    QCOMPARE(back.reads[0], QByteArray("Ready"));
    const std::string board = sameBoard ? ClassicBoard : OtherBoard;
    back.send(board);
    QTRY_COMPARE_WITH_TIMEOUT(back.reads.size(), 2, Patience);
    QCOMPARE(back.reads[1] == ourBoard, sameBoard);
    QCOMPARE(back.reads[1].size(), 100);
    QCOMPARE(server.keptGames(), sameBoard ? 0 : 1);
    QTest::qWait(100);
    QCOMPARE(back.reads.size(), 2); // the client has the move
    const std::vector<game::Cell> after = back.passTheMove(board, 1);
    QVERIFY(!back.wrongReports);
    if (sameBoard) {
        QVERIFY(common(before, after).empty());
    }
    back.winAtOnce();
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, Patience);
    const QRegularExpressionMatch m = GameLine.match(finished.at(0).at(0).toString());
    QVERIFY(m.hasMatch());
    QCOMPARE(m.captured(1), QStringLiteral("127.0.0.1:%1").arg(back.socket.localPort()));
    QCOMPARE(m.captured(2), QStringLiteral("lost"));
    const int ours = int(after.size() + (sameBoard ? before.size() : 0));
    QCOMPARE(m.captured(3).toInt(), ours);
    QCOMPARE(m.captured(4).toInt(), sameBoard ? 1 + 1 + 20 : 1 + 20);
}

// A game that ended is not kept: whoever connects next from there plays a new game, which
// opens as every new game does.
void TestServer::returnAfterTheEnd() {
    Server server(returnOptions());
    QVERIFY(server.listen());
    QSignalSpy finished(&server, &Server::gameFinished);
    auto first = std::make_unique<Peer>(server);
    const std::string firstBoard = first->open(ClassicBoard);
    first->winAtOnce();
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, Patience);
    first.reset();
    QTRY_COMPARE_WITH_TIMEOUT(server.activeGames(), 0, Patience);
    QCOMPARE(server.keptGames(), 0);

    Peer again(server);
    const std::string againBoard = again.open(ClassicBoard);
    QCOMPARE(againBoard.size(), std::size_t(100));
    QVERIFY(againBoard != firstBoard); // a new game, with a fleet of its own
    QVERIFY(!again.passTheMove(ClassicBoard, 0).empty());
    QVERIFY(!again.wrongReports);
}

// A client that closes and connects again at once takes up the game it left, every time: the
// close of its old connection, already in the system when the new one is taken, is read first, so
// the new connection finds the game kept rather than starting another and orphaning it.
void TestServer::quickReturnTakesUpItsGame() {
    Server server(returnOptions());
    QVERIFY(server.listen());
    auto peer = std::make_unique<Peer>(server);
    const QByteArray ourBoard = QByteArray::fromStdString(peer->open(ClassicBoard));
    QCOMPARE(ourBoard.size(), 100);
    QVERIFY(!peer->passTheMove(ClassicBoard, 0).empty());
    for (int round = 1; round <= 10; ++round) {
        // The blocking waits let no event of the server's run until both are done.
        peer->socket.disconnectFromHost();
        QVERIFY(peer->socket.state() == QAbstractSocket::UnconnectedState ||
                peer->socket.waitForDisconnected(Patience));
        auto back = std::make_unique<Peer>(server);
        QVERIFY(back->socket.waitForConnected(Patience));
        peer = std::move(back);
        // The game it left, not a new one.
        QCOMPARE(QByteArray::fromStdString(peer->open(ClassicBoard)), ourBoard);
        QCOMPARE(server.activeGames(), 1);
        QCOMPARE(server.keptGames(), 0);
        QVERIFY(!peer->passTheMove(ClassicBoard, round).empty()); // it goes on, our move
        QVERIFY(!peer->wrongReports);
    }
}

// The same when the server accepts the new connection in the same turn of its event loop as
// another client's, one that came before the close: the close reached the system after the loop
// had looked at its sockets, so nothing in that turn reads it, and the new connection is taken in
// the next turn before the loop looks again.
void TestServer::quickReturnWhileAnotherConnects() {
    // A socket that the event loop serves before the server's listener, for it was registered
    // first: its handler runs after the loop has looked at the sockets and before it accepts.
    QTcpServer helper;
    QVERIFY(helper.listen(QHostAddress::LocalHost));
    QTcpSocket trigger;
    trigger.connectToHost(QHostAddress::LocalHost, helper.serverPort());
    QVERIFY(trigger.waitForConnected(Patience));
    QVERIFY(helper.waitForNewConnection(Patience));
    QTcpSocket* pusher = helper.nextPendingConnection();

    Server server(returnOptions());
    QVERIFY(server.listen());
    auto peer = std::make_unique<Peer>(server);
    const QByteArray ourBoard = QByteArray::fromStdString(peer->open(ClassicBoard));
    QCOMPARE(ourBoard.size(), 100);
    QVERIFY(!peer->passTheMove(ClassicBoard, 0).empty());

    std::unique_ptr<Peer> back;
    QObject::connect(&trigger, &QTcpSocket::readyRead, &trigger, [&] {
        trigger.readAll();
        peer->socket.disconnectFromHost();
        if (peer->socket.state() != QAbstractSocket::UnconnectedState) {
            peer->socket.waitForDisconnected(Patience);
        }
        back = std::make_unique<Peer>(server);
        back->socket.waitForConnected(Patience);
    });
    // Another client's connection waits to be accepted, and the trigger has a byte to read: the
    // loop's next look finds both.
    Peer other(server, QHostAddress(QStringLiteral("127.0.0.2")));
    QVERIFY(other.socket.waitForConnected(Patience));
    pusher->write("x");
    QVERIFY(pusher->waitForBytesWritten(Patience));

    QTRY_VERIFY_WITH_TIMEOUT(back != nullptr, Patience);
    QCOMPARE(QByteArray::fromStdString(back->open(ClassicBoard)), ourBoard);
    QCOMPARE(server.activeGames(), 2);
    QCOMPARE(server.keptGames(), 0);
}

// At most maxKept games wait for their clients, the one left last taken up first; a connection
// takes up only a game whose client has gone, and a client that left before its board leaves
// nothing to take up.
void TestServer::keptGamesBounded() {
    ServerOptions options = returnOptions();
    options.maxKept = 2;
    Server server(options);
    QVERIFY(server.listen());
    std::vector<std::unique_ptr<Peer>> players;
    for (int i = 0; i < 3; ++i) {
        players.push_back(std::make_unique<Peer>(server));
    }
    std::vector<std::string> boards;
    for (auto& p : players) {
        boards.push_back(p->open(ClassicBoard));
        QCOMPARE(boards.back().size(), std::size_t(100));
    }
    QTRY_COMPARE_WITH_TIMEOUT(server.activeGames(), 3, Patience);
    for (auto& p : players) {
        p->socket.disconnectFromHost();
        QTRY_COMPARE_WITH_TIMEOUT(p->socket.state(), QAbstractSocket::UnconnectedState, Patience);
    }
    QTRY_COMPARE_WITH_TIMEOUT(server.activeGames(), 0, Patience);
    QCOMPARE(server.keptGames(), 2);

    Peer third(server);
    QCOMPARE(third.open(ClassicBoard), boards[2]);
    Peer second(server);
    QCOMPARE(second.open(ClassicBoard), boards[1]);
    QCOMPARE(server.keptGames(), 0);
    auto fresh = std::make_unique<Peer>(server); // the first game went for the bound
    const std::string freshBoard = fresh->open(ClassicBoard);
    QVERIFY(freshBoard != boards[0] && freshBoard.size() == 100);
    fresh.reset();
    QTRY_COMPARE_WITH_TIMEOUT(server.activeGames(), 2, Patience);
    QCOMPARE(server.keptGames(), 1); // the fresh game, its boards exchanged
}

void TestServer::keptGamesPerAddress_data() {
    // Each letter is a client address that opens a game, sends its board and leaves, in this
    // order; `kept` are the games (by their place in that order) that are still there for their
    // clients, with two at most from one address and four in all.
    QTest::addColumn<QString>("leaving");
    QTest::addColumn<QList<int>>("kept");
    QTest::newRow("an address over its bound gives up its own oldest, not another's")
        << "ABBBB" << QList<int>{0, 3, 4};
    QTest::newRow("a full table: the address that keeps the most gives up its oldest")
        << "ABBCD" << QList<int>{0, 2, 3, 4};
    QTest::newRow("a full table of one game each: the oldest goes")
        << "ABCDE" << QList<int>{1, 2, 3, 4};
}

// One address cannot push out the games that another's clients left: what an address may keep is
// bounded, and when the whole table is full the address that keeps the most gives one up. Each
// client that comes back takes up the games left from its own address, the last left first, and
// then a new game.
void TestServer::keptGamesPerAddress() {
    QFETCH(QString, leaving);
    QFETCH(QList<int>, kept);
    ServerOptions options = returnOptions();
    options.maxKeptPerAddress = 2;
    options.maxKept = 4;
    Server server(options);
    QVERIFY(server.listen());
    const auto addressOf = [](QChar letter) {
        return QHostAddress(QStringLiteral("127.0.0.%1").arg(letter.unicode() - 'A' + 2));
    };
    // All connect first: a client that connects while a game from its address is kept takes it up.
    std::vector<std::unique_ptr<Peer>> players;
    std::vector<std::string> boards; // ours, for each game
    for (const QChar letter : leaving) {
        players.push_back(std::make_unique<Peer>(server, addressOf(letter)));
        Peer& p = *players.back();
        boards.push_back(p.open(ClassicBoard));
        QCOMPARE(boards.back().size(), std::size_t(100));
        QCOMPARE(p.socket.localAddress(), addressOf(letter));
    }
    for (int left = 0; left < int(players.size()); ++left) {
        players[std::size_t(left)]->socket.disconnectFromHost();
        // One at a time, so that they leave in this order.
        QTRY_COMPARE_WITH_TIMEOUT(server.activeGames(), int(players.size()) - left - 1, Patience);
    }
    QCOMPARE(server.keptGames(), kept.size());

    QList<int> takenUp;
    std::vector<std::unique_ptr<Peer>> back; // connected, so that each takes up another game
    QString addresses;                       // each once
    for (const QChar letter : leaving) {
        if (!addresses.contains(letter)) {
            addresses += letter;
        }
    }
    for (const QChar letter : addresses) {
        int last = int(leaving.size());
        for (;;) {
            back.push_back(std::make_unique<Peer>(server, addressOf(letter)));
            const std::string ours = back.back()->open(ClassicBoard);
            QCOMPARE(ours.size(), std::size_t(100));
            const auto game = std::find(boards.begin(), boards.end(), ours);
            if (game == boards.end()) {
                break; // nothing more kept from there: a new game
            }
            const int n = int(game - boards.begin());
            QCOMPARE(leaving[n], letter); // its own address's game
            QVERIFY2(n < last, "the game left last from an address comes back first");
            last = n;
            takenUp << n;
        }
    }
    std::sort(takenUp.begin(), takenUp.end());
    QCOMPARE(takenUp, kept);
    QCOMPARE(server.keptGames(), 0);
}

// A game is kept for keepFor after its client left; a game that ended is not kept at all.
void TestServer::keptGamesExpire() {
    ServerOptions options = returnOptions();
    options.keepFor = 300ms;
    Server server(options);
    QVERIFY(server.listen());
    QSignalSpy finished(&server, &Server::gameFinished);
    auto left = std::make_unique<Peer>(server);
    QVERIFY(!left->open(ClassicBoard).empty());
    left.reset();
    QTRY_COMPARE_WITH_TIMEOUT(server.keptGames(), 1, Patience);
    QTRY_COMPARE_WITH_TIMEOUT(server.keptGames(), 0, Patience);

    auto ended = std::make_unique<Peer>(server);
    const std::string endedBoard = ended->open(ClassicBoard);
    ended->winAtOnce();
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, Patience);
    QTest::qWait(400); // past keepFor after the end, still connected
    ended.reset();
    QTRY_COMPARE_WITH_TIMEOUT(server.activeGames(), 0, Patience);
    QCOMPARE(server.keptGames(), 0);
    Peer next(server);
    const std::string nextBoard = next.open(ClassicBoard);
    QVERIFY(nextBoard != endedBoard && nextBoard.size() == 100); // a new game
}

namespace {

int gameFilesIn(const QString& directory) {
    return int(QDir(directory).entryList({"*.game"}, QDir::Files).size());
}

} // namespace

void TestServer::gameGoesOnAfterARestart_data() {
    QTest::addColumn<bool>("leftFirst");
    QTest::newRow("the client left before the stop") << true;
    QTest::newRow("the client connected at the stop") << false;
}

// The server stopped and started again on the same state folder takes the client back into the
// game it played: our board as before, the cells fired at stay fired at, and the counts go on from
// before the stop to the end, after which the game's file is gone.
void TestServer::gameGoesOnAfterARestart() {
    QFETCH(bool, leftFirst);
    QTemporaryDir state;
    QVERIFY(state.isValid());
    ServerOptions options = returnOptions();
    options.stateDir = state.filePath("opponent");
    QByteArray ourBoard;
    std::vector<game::Cell> before;
    {
        Server first(options);
        QVERIFY(first.listen());
        auto player = std::make_unique<Peer>(first);
        ourBoard = QByteArray::fromStdString(player->open(ClassicBoard));
        QCOMPARE(ourBoard.size(), 100);
        before = player->passTheMove(ClassicBoard, 0);
        QVERIFY(!player->wrongReports);
        QCOMPARE(gameFilesIn(options.stateDir), 1);
        if (leftFirst) {
            player->socket.disconnectFromHost();
            QTRY_COMPARE_WITH_TIMEOUT(first.keptGames(), 1, Patience);
        }
    }
    QCOMPARE(gameFilesIn(options.stateDir), 1);

    Server second(options);
    QSignalSpy warned(&second, &Server::warned);
    QSignalSpy finished(&second, &Server::gameFinished);
    QVERIFY(second.listen());
    QCOMPARE(second.keptGames(), 1);
    Peer back(second);
    QCOMPARE(QByteArray::fromStdString(back.open(ClassicBoard)), ourBoard);
    const std::vector<game::Cell> after = back.passTheMove(ClassicBoard, 1);
    QVERIFY(!back.wrongReports);
    QVERIFY(common(before, after).empty());
    back.winAtOnce();
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, Patience);
    const QRegularExpressionMatch m = GameLine.match(finished.at(0).at(0).toString());
    QVERIFY(m.hasMatch());
    QCOMPARE(m.captured(3).toInt(), int(before.size() + after.size()));
    QCOMPARE(m.captured(4).toInt(), 1 + 1 + 20);
    QTRY_COMPARE_WITH_TIMEOUT(gameFilesIn(options.stateDir), 0, Patience);
    QCOMPARE(warned.size(), 0);
}

// The files are as many as the games: one for each game played or kept, none for a game pushed
// out by the bound on kept games or expired.
void TestServer::gameFilesFollowTheBounds() {
    QTemporaryDir state;
    QVERIFY(state.isValid());
    ServerOptions options = returnOptions();
    options.stateDir = state.filePath("opponent");
    options.maxKept = 2;
    options.keepFor = 2s;
    Server server(options);
    QVERIFY(server.listen());
    std::vector<std::unique_ptr<Peer>> players;
    for (int i = 0; i < 3; ++i) {
        players.push_back(std::make_unique<Peer>(server));
        QCOMPARE(players.back()->open(ClassicBoard).size(), std::size_t(100));
    }
    QTRY_COMPARE_WITH_TIMEOUT(gameFilesIn(options.stateDir), 3, Patience);
    players.clear();
    QTRY_COMPARE_WITH_TIMEOUT(server.activeGames(), 0, Patience);
    QCOMPARE(server.keptGames(), 2);
    QTRY_COMPARE_WITH_TIMEOUT(gameFilesIn(options.stateDir), 2, Patience);
    QTRY_COMPARE_WITH_TIMEOUT(server.keptGames(), 0, Patience);
    QTRY_COMPARE_WITH_TIMEOUT(gameFilesIn(options.stateDir), 0, Patience);
}

QTEST_GUILESS_MAIN(TestServer)
#include "tst_server.moc"
