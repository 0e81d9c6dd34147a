// The Russian texts the client window shows as a game goes, each read off its control and held
// against the literal the player must see, so that a changed text fails here whatever the
// constant it is made from says.
#include "tests/support/box_closer.h"
#include "tests/support/window_and_server.h"
#include "ui/form1.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <functional>

namespace {

using Cell = game::Cell;
using Peer = testing::ServerPeer;

// What the test does before it reads the window.
enum class Step {
    Placed,       // the fleet placed: the game has started
    Ready,        // connected, and the server said "Ready" and sent its board
    Wait,         // connected, and the server said "Wait"
    TheirMiss,    // the opponent's miss is reported
    TheirHit,     // the opponent's hit
    TheirKill,    // the opponent's kill
    OurMiss,      // our shot at water
    OurHit,       // our shot at a ship cell of a ship still afloat
    OurKill,      // our shot at a single
    Win,          // every ship cell of the opponent fired at, no miss
    Loss,         // the opponent's twentieth hit, reported with "Y"
    NewGame,      // the server sends another board
    Disconnected, // «Разъединиться»
    NoBoardYet,   // a shot before the opponent's board came
    LinkLost,     // the server closes mid-game
    AlreadyFired, // a cell fired at again: the box
    BadPlacement, // a ship cell at a corner of another: the box
    NotAccepted,  // the server closes before its first message
};

} // namespace

Q_DECLARE_METATYPE(Step)

class TestWindowTexts : public QObject, protected testing::WindowAndServer {
    Q_OBJECT

private slots:
    void cleanup() { close(); }
    void shown_data();
    void shown();
};

void TestWindowTexts::shown_data() {
    QTest::addColumn<Step>("step");
    QTest::addColumn<QString>("control"); // lblGame, lblStatus, or "box" for a message box
    QTest::addColumn<QString>("text");

    const auto row = [](const char* name, Step step, const char* control, const char* text) {
        QTest::newRow(name) << step << QString::fromLatin1(control) << QString::fromUtf8(text);
    };
    row("game started", Step::Placed, "lblGame", "Игра начата");
    row("ready: your move", Step::Ready, "lblGame", "Ваш ход");
    row("ready: opponent connected", Step::Ready, "lblStatus", "Противник подключился");
    row("wait notice", Step::Wait, "lblGame", "Подождите когда противник расставит корабли!");
    row("opponent missed", Step::TheirMiss, "lblGame", "Противник промазал. Ваш ход");
    row("opponent wounded", Step::TheirHit, "lblGame",
        "Противник ранил вас. Противник ходит еще раз");
    row("opponent sank", Step::TheirKill, "lblGame",
        "Противник уничтожил ваш корабль. Противник ходит еще раз");
    row("we missed", Step::OurMiss, "lblGame", "Вы промазали. Ход переходит к противнику!");
    row("data sent", Step::OurMiss, "lblStatus", "Отправлены данные");
    row("we wounded", Step::OurHit, "lblGame", "Вы ранили противника. Ходите еще раз!");
    row("we sank", Step::OurKill, "lblGame", "Вы уничтожили корабль противника. Ходите еще раз!");
    // NumberText keeps a blank for the sign: two blanks before the count.
    row("win", Step::Win, "lblGame", "Вы выиграли с  20 выстрела!!!");
    row("loss", Step::Loss, "lblGame", "Вы проиграли!");
    row("new game", Step::NewGame, "lblGame", "Противник начал новую игру. Ваш ход");
    row("disconnected", Step::Disconnected, "lblStatus", "Отсоединено от сервера");
    row("not connected", Step::NoBoardYet, "lblStatus", "Сначала соединитесь с сервером");
    row("link lost: game line", Step::LinkLost, "lblGame",
        "Связь потеряна. Соединитесь снова, чтобы продолжить");
    row("link lost: status", Step::LinkLost, "lblStatus", "Соединение с сервером потеряно");
    row("not accepted", Step::NotAccepted, "lblStatus",
        "Сервер не принял: там, видимо, уже идёт игра");
    row("already fired", Step::AlreadyFired, "box", "Сюда уже стрелял");
    row("bad placement", Step::BadPlacement, "box", "Неправильная расстановка!");
}

void TestWindowTexts::shown() {
    QFETCH(Step, step);
    QFETCH(QString, control);
    QFETCH(QString, text);

    testing::BoxCloser boxes;
    QVERIFY(open(step != Step::BadPlacement));
    const auto fire = [this](Cell c) {
        QTest::mouseClick(ui.pctHim, Qt::LeftButton, {}, testing::centreOf(c));
    };
    Peer* peer = nullptr;
    switch (step) {
    case Step::Placed:
        break;
    case Step::Ready:
    case Step::OurMiss:
    case Step::OurHit:
    case Step::OurKill:
    case Step::Win:
    case Step::Loss:
    case Step::NewGame:
    case Step::LinkLost:
    case Step::AlreadyFired:
    case Step::TheirMiss:
    case Step::TheirHit:
    case Step::TheirKill:
        peer = openGame();
        QVERIFY(peer);
        break;
    case Step::Wait:
    case Step::Disconnected:
    case Step::NoBoardYet:
    case Step::NotAccepted:
        peer = connectPeer();
        QVERIFY(peer);
        break;
    case Step::BadPlacement:
        break;
    }

    switch (step) {
    case Step::Placed:
    case Step::Ready:
        break;
    case Step::Wait:
        QVERIFY(deliver(peer, "Wait"));
        break;
    case Step::TheirMiss:
        QVERIFY(deliver(peer, "N 5, 10"));
        break;
    case Step::TheirHit:
        QVERIFY(deliver(peer, "R 1, 1"));
        break;
    case Step::TheirKill:
        QVERIFY(deliver(peer, "Y 10, 5"));
        break;
    case Step::OurMiss:
        fire({5, 10});
        break;
    case Step::OurHit:
        fire({1, 1});
        break;
    case Step::OurKill:
        fire({10, 1});
        break;
    case Step::Win:
        for (const Cell c : testing::cellsOf(testing::OtherBoard)) {
            fire(c);
        }
        break;
    case Step::Loss:
        for (int k = 1; k <= 19; ++k) {
            QVERIFY(deliver(peer, "R 1, 1"));
        }
        QVERIFY(deliver(peer, "Y 1, 1"));
        break;
    case Step::NewGame:
        QVERIFY(deliver(peer, testing::MyBoard));
        break;
    case Step::Disconnected:
        QVERIFY(deliver(peer, "Ready"));
        QTest::mouseClick(ui.cmdDisconnect, Qt::LeftButton);
        break;
    case Step::NoBoardYet:
        QVERIFY(deliver(peer, "Ready"));
        fire({1, 1});
        break;
    case Step::LinkLost:
    case Step::NotAccepted:
        peer->socket->close();
        QVERIFY(QTest::qWaitFor([this] { return !form->connection().isConnected(); }, 5000));
        break;
    case Step::AlreadyFired:
        fire({1, 1});
        fire({1, 1});
        break;
    case Step::BadPlacement:
        QTest::mouseClick(ui.pctMy, Qt::LeftButton, {}, testing::centreOf({1, 1}));
        QTest::mouseClick(ui.pctMy, Qt::LeftButton, {}, testing::centreOf({2, 2}));
        break;
    }

    if (control == "box") {
        QVERIFY(QTest::qWaitFor([&] { return !boxes.boxes.isEmpty(); }, 5000));
        QCOMPARE(boxes.boxes.front().text, text);
        // A box of its own title: the window's caption.
        QCOMPARE(boxes.boxes.front().title, QStringLiteral("Вельтарин - Клиент"));
        return;
    }
    const QLabel* label = control == "lblGame" ? ui.lblGame : ui.lblStatus;
    QCOMPARE(label->text(), text);
}

QTEST_MAIN(TestWindowTexts)
#include "tst_window_texts.moc"
