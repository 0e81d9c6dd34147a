// The window as the player meets it: every control in its place with its text and state after
// load, the caption, icon and focus order, and placing a fleet with real mouse clicks up to the
// game start on the twentieth cell.
#include "tests/support/box_closer.h"
#include "tests/support/fleets.h"
#include "tests/support/window_look.h"
#include "ui/boardcanvas.h"
#include "ui/command_line.h"
#include "ui/form1.h"
#include "ui/texts.h"

#include <QApplication>
#include <QFontInfo>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QStyle>
#include <QTest>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

namespace {

using Cells = std::vector<game::Cell>;

using testing::Box;
using testing::BoxCloser;
using testing::ClassicCells;

// A pixel of cell (X, Y); `spot` walks over the cell, its first pixel (under the grid lines)
// included, so clicks land at many different points of their cells.
QPoint pixelOf(game::Cell cell, int spot) {
    // Cells count from 1 and cellStartPx from 0, so cell X runs from cellStartPx(X - 1) up to
    // cellStartPx(X). The size is taken as the difference of the two starts, which holds even if
    // cells differ by a pixel.
    const int cx = BoardCanvas::cellStartPx(cell.X - 1);
    const int cw = BoardCanvas::cellStartPx(cell.X) - cx;
    const int cy = BoardCanvas::cellStartPx(cell.Y - 1);
    const int ch = BoardCanvas::cellStartPx(cell.Y) - cy;
    // The remainders keep the point inside the cell for any spot from 0 up. In a cell of 16 by 16
    // pixels, spot 0 is offset (0, 1) and spot 7 is (35 % 16, 22 % 16) = (3, 6).
    return {cx + (spot * 5) % cw, cy + (spot * 3 + 1) % ch};
}

} // namespace

// Lets a list of cells be stored in a QVariant, which addColumn<Cells> and QFETCH rely on. The
// macro has to stand outside any namespace.
Q_DECLARE_METATYPE(Cells)

class TestWindow : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void controlsAfterLoad_data();
    void controlsAfterLoad();
    void windowCaptionSizeAndIcon();
    void labelsAndFramesLook();
    void textsFitTheirControls_data();
    void textsFitTheirControls();
    void framesShowAboveTheLabelsTheyTouch();
    void focusOrderStartsAtTheAddress();
    void loadSetsTheInitialState();
    void addressArgumentFillsTheBox_data();
    void addressArgumentFillsTheBox();

    void clickTogglesACell_data();
    void clickTogglesACell();
    void cornerContactIsRefusedWithABox();
    void twentiethCellPresentStartsTheGame_data();
    void twentiethCellPresentStartsTheGame();
    void clicksAfterTheStartChangeNothing();

private:
    template <typename T> T* child(const char* name) const {
        return testing::controlOf<T>(*form, name);
    }
    BoardCanvas* pctMy() const { return child<BoardCanvas>("pctMy"); }
    // The start of the game is read from the window alone: the player's own board is enabled while
    // ships are being placed and disabled once the game has begun.
    bool started() const { return !pctMy()->isEnabled(); }
    // A real mouse click through Qt's event handling, so it meets the same enabled checks as a
    // player's click. Changing `spot` hits another pixel of the same cell.
    void click(game::Cell cell, Qt::MouseButton button = Qt::LeftButton, int spot = 0) {
        QTest::mouseClick(pctMy(), button, {}, pixelOf(cell, spot));
    }

    std::unique_ptr<Form1> form;
};

// Qt Test calls this before each test function and before each row of its data, so every case
// starts with a new window and an empty board. Waiting for exposure makes sure the window is on
// screen before it is clicked or grabbed.
void TestWindow::init() {
    form = std::make_unique<Form1>(quint16(1000));
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));
}

// Destroys the window along with its controls, so pointers obtained through child() must not be
// kept from one case to the next.
void TestWindow::cleanup() {
    form.reset();
}

void TestWindow::controlsAfterLoad_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("geometry");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("enabled");
    // The control's object name doubles as the row's name, so a failure report says which control
    // is wrong.
    const auto row = [](const char* name, int l, int t, int w, int h, const QString& text,
                        bool enabled) {
        QTest::newRow(name) << QString::fromLatin1(name) << QRect(l, t, w, h) << text << enabled;
    };
    row("Label2", 88, 8, 185, 17, QStringLiteral("Статус игры"), true);
    row("Shape1", 8, 24, 369, 49, QString(), true);
    row("lblGame", 16, 24, 353, 41, QStringLiteral("Располагайте корабли"), true);
    row("Label4", 8, 80, 153, 25, QStringLiteral("Ваше поле"), true);
    row("Label5", 208, 80, 129, 25, QStringLiteral("Поле противника"), true);
    row("pctMy", 8, 104, 161, 161, QString(), true);
    // The opponent's board and the three buttons below start disabled; placing the twentieth ship
    // cell enables cmdConnect, as twentiethCellPresentStartsTheGame checks.
    row("pctHim", 192, 104, 161, 161, QString(), false);
    row("cmdGame", 8, 272, 105, 25, QStringLiteral("Игра"), false);
    row("cmdConnect", 128, 272, 105, 25, QStringLiteral("Соединиться"), false);
    row("cmdDisconnect", 256, 272, 97, 25, QStringLiteral("Разъединиться"), false);
    row("Label1", 16, 312, 65, 17, QStringLiteral("IP сервера"), true);
    row("txtRemoteIp", 104, 312, 145, 19, texts::DefaultServerAddress, true);
    row("Label3", 16, 336, 169, 17, QStringLiteral("Состояние соединения"), true);
    row("Shape2", 8, 352, 361, 41, QString(), true);
    row("lblStatus", 16, 360, 345, 17, QStringLiteral("Готов"), true);
}

void TestWindow::controlsAfterLoad() {
    QFETCH(QString, name);
    QFETCH(QRect, geometry);
    QFETCH(QString, text);
    QFETCH(bool, enabled);
    auto* w = form->findChild<QWidget*>(name);
    QVERIFY(w != nullptr);
    // geometry() is relative to the parent, so the expected rectangles are window coordinates only
    // if the control sits directly on the form.
    QCOMPARE(w->parentWidget(), form.get());
    QCOMPARE(w->geometry(), geometry);
    QCOMPARE(w->isEnabled(), enabled);
    QVERIFY(w->isVisible());
    // Stays empty for the frames and boards, which match none of the casts below; their rows
    // expect an empty text.
    QString shown;
    if (auto* l = qobject_cast<QLabel*>(w)) {
        shown = l->text();
    } else if (auto* b = qobject_cast<QPushButton*>(w)) {
        shown = b->text();
    } else if (auto* e = qobject_cast<QLineEdit*>(w)) {
        shown = e->text();
        QVERIFY(!e->isReadOnly());
    }
    QCOMPARE(shown, text);
}

void TestWindow::windowCaptionSizeAndIcon() {
    const QString title = QStringLiteral("Вельтарин - Клиент");
    QCOMPARE(form->windowTitle(), title);
    QCOMPARE(QApplication::applicationDisplayName(), title);
    QCOMPARE(QApplication::applicationName(), title);

    QCOMPARE(form->size(), QSize(383, 401));
    // Equal minimum and maximum sizes are what keep the player from resizing the window.
    QCOMPARE(form->minimumSize(), QSize(383, 401));
    QCOMPARE(form->maximumSize(), QSize(383, 401));
    const Qt::WindowFlags flags = form->windowFlags();
    QVERIFY(!flags.testFlag(Qt::WindowMaximizeButtonHint));
    QVERIFY(flags.testFlag(Qt::WindowMinimizeButtonHint));
    QVERIFY(flags.testFlag(Qt::WindowCloseButtonHint));

    const QIcon icon = form->windowIcon();
    QVERIFY(icon.availableSizes().contains(QSize(32, 32)));
    const QImage image = icon.pixmap(QSize(32, 32)).toImage().convertToFormat(QImage::Format_RGB32);
    QCOMPARE(image.size(), QSize(32, 32));
    // Colours are matched by range, not by exact value. Sky wants strong blue and green but red
    // under 220, so plain white (255, 255, 255) does not pass for it; the sea wants blue with
    // little red or green; the ship is nearly black.
    const auto isSky = [](QColor c) { return c.blue() > 200 && c.green() > 200 && c.red() < 220; };
    const auto isSea = [](QColor c) { return c.blue() > 150 && c.red() < 60 && c.green() < 120; };
    const auto isShip = [](QColor c) { return c.lightness() < 30; };
    QVERIFY(isSky(image.pixelColor(1, 1)));
    QVERIFY(isSky(image.pixelColor(30, 10)));
    QVERIFY(isSea(image.pixelColor(1, 31)));
    QVERIFY(isSea(image.pixelColor(30, 24)));
    QVERIFY(isShip(image.pixelColor(16, 18)));
    QVERIFY(isShip(image.pixelColor(16, 14)));
}

void TestWindow::labelsAndFramesLook() {
    for (const char* name :
         {"Label1", "Label2", "Label3", "Label4", "Label5", "lblGame", "lblStatus"}) {
        auto* l = child<QLabel>(name);
        QVERIFY2(l->wordWrap(), name);
        QVERIFY2(l->autoFillBackground(), name); // opaque
        QCOMPARE(l->frameShape(), QFrame::NoFrame);
        const bool centred = QByteArray(name) == "Label2" || QByteArray(name) == "Label4" ||
                             QByteArray(name) == "Label5" || QByteArray(name) == "lblGame";
        // The mask leaves out the vertical part of the alignment, which this test does not pin
        // down.
        QCOMPARE(l->alignment() & Qt::AlignHorizontal_Mask,
                 centred ? Qt::AlignHCenter : Qt::AlignLeft);
    }

    auto* game = child<QLabel>("lblGame");
    // This is the family asked for, not the one drawn: on a system without it Qt substitutes
    // another, which is why the checks below go through QFontInfo.
    QCOMPARE(game->font().families().value(0), QStringLiteral("MS Sans Serif"));
    // The face drawn is the one Qt picks for that request when it may merge fonts.
    QFont merging = game->font();
    merging.setStyleStrategy(QFont::PreferDefault);
    QCOMPARE(QFontInfo(game->font()).family(), QFontInfo(merging).family());
    QCOMPARE(QFontInfo(game->font()).styleName(), QFontInfo(merging).styleName());
    QCOMPARE(game->font().pointSize(), 12);
    QCOMPARE(game->font().weight(), QFont::Bold);
    QCOMPARE(game->palette().color(QPalette::WindowText), QColor(255, 0, 0));
    // Whatever face stands in, it has the Cyrillic letters of the game line.
    const QFontMetrics metrics(game->font());
    // Joining three of the game line's texts gives a sample of its letters; a character the font
    // lacks is printed by the failure message.
    for (const QChar ch : texts::AllShipsPlaced + texts::OpponentSank + texts::YouLost) {
        QVERIFY2(metrics.inFont(ch), qPrintable(QString(ch)));
    }

    for (const char* name : {"Shape1", "Shape2"}) {
        auto* f = child<QFrame>(name);
        QCOMPARE(f->frameShape(), QFrame::Box);
        QCOMPARE(f->frameShadow(), QFrame::Plain);
        QCOMPARE(f->lineWidth(), 1);
        // An unfilled frame lets what lies beneath it show, so it can be stacked above the labels
        // it overlaps without hiding them.
        QVERIFY(!f->autoFillBackground());
    }
}

// Every text a control can show stays inside it: the game line takes at most two lines of its
// font, the other labels one.
void TestWindow::textsFitTheirControls_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("text");
    const auto row = [](const char* name, const QString& text) {
        // The row's name holds both the control and the text, since one label is tried with many
        // texts and the name alone would not tell which failed.
        QTest::addRow("%s %s", name, qPrintable(text)) << QString::fromLatin1(name) << text;
    };
    // The win line is built with a three-digit number between its prefix and suffix, so the fit is
    // tried at that length.
    for (const QString& t :
         {texts::PlaceShips, texts::AllShipsPlaced, texts::GameStarted, texts::YourMove,
          texts::WaitForOpponent, texts::OpponentMissed, texts::OpponentWounded,
          texts::OpponentSank, texts::YouWounded, texts::YouSank, texts::YouMissed,
          texts::WinPrefix + QStringLiteral("100") + texts::WinSuffix, texts::YouLost,
          texts::OpponentNewGame, texts::LinkLost}) {
        row("lblGame", t);
    }
    for (const QString& t :
         {texts::StatusReady, texts::StatusOpponentConnected, texts::StatusDisconnected,
          texts::StatusSent, texts::StatusConnectFirst, texts::StatusConnecting,
          texts::StatusNotAccepted, texts::StatusConnectFailed, texts::StatusConnectionLost}) {
        row("lblStatus", t);
    }
    row("Label1", texts::Label1);
    row("Label2", texts::Label2);
    row("Label3", texts::Label3);
    row("Label4", texts::Label4);
    row("Label5", texts::Label5);
    row("cmdGame", texts::CmdGame);
    row("cmdConnect", texts::CmdConnect);
    row("cmdDisconnect", texts::CmdDisconnect);
}

void TestWindow::textsFitTheirControls() {
    QFETCH(QString, name);
    QFETCH(QString, text);
    // An empty result means the text fits; otherwise the string says what does not and becomes the
    // failure message.
    const QString misfit = testing::misfit(*form, name, text);
    QVERIFY2(misfit.isEmpty(), qPrintable(misfit));
}

// Label2, lblGame and Label3 reach onto the frames' outlines; the outlines stay whole.
void TestWindow::framesShowAboveTheLabelsTheyTouch() {
    // The grab draws the form with its children, so it shows which of two overlapping controls
    // ends up on top. RGB32 makes the pixels opaque, so they compare directly with QColor::rgb().
    // Window coordinates are used as pixel positions, which holds at a device pixel ratio of 1.
    const QImage shot = form->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QRgb text = form->palette().color(QPalette::WindowText).rgb();
    const QRgb background = form->palette().color(QPalette::Window).rgb();
    // Shape1 is at (8, 24) and is 369 by 49, so its outline covers columns 8 to 376, with its top
    // on row 24 and its bottom on row 24 + 48 = 72.
    for (int x = 8; x < 8 + 369; ++x) {
        QCOMPARE(shot.pixel(x, 24), text);      // Shape1 top, under Label2 and lblGame
        QCOMPARE(shot.pixel(x, 24 + 48), text); // Shape1 bottom
    }
    for (int x = 8; x < 8 + 361; ++x) {
        QCOMPARE(shot.pixel(x, 352), text); // Shape2 top, under Label3
    }
    // The left and right edges of Shape1, at columns 8 and 8 + 369 - 1 = 376, about halfway down.
    QCOMPARE(shot.pixel(8, 50), text);
    QCOMPARE(shot.pixel(376, 50), text);
    // The inside of a frame is not painted: the window shows through.
    QCOMPARE(shot.pixel(12, 70), background);
    // Both points are chosen clear of the labels, which paint their own background. lblGame ends
    // at row 64, above 70, and lblStatus ends at column 360, left of 365.
    QCOMPARE(shot.pixel(365, 388), background);
}

// Keyboard focus exists only in an active window, so the window is activated and waited for before
// asking which widget has it.
void TestWindow::focusOrderStartsAtTheAddress() {
    form->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(form.get()));
    QCOMPARE(QApplication::focusWidget(), child<QWidget>("txtRemoteIp"));

    const QList<QWidget*> expected = {child<QWidget>("txtRemoteIp"),   child<QWidget>("cmdConnect"),
                                      child<QWidget>("cmdDisconnect"), child<QWidget>("cmdGame"),
                                      child<QWidget>("pctMy"),         child<QWidget>("pctHim")};
    QList<QWidget*> chain;
    QWidget* w = expected.first();
    // The focus chain is a ring that also passes through widgets not listed here, such as the
    // form. One full turn is walked and just the listed ones are kept, in the order met. Disabled
    // widgets stay in the chain, so the order can be checked while Tab would still skip them.
    do {
        if (expected.contains(w)) {
            chain.append(w);
        }
        w = w->nextInFocusChain();
    } while (w != expected.first());
    QCOMPARE(chain, expected);

    // The three buttons and pctHim are disabled at start: Tab goes straight to the own board.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), child<QWidget>("pctMy"));
}

void TestWindow::addressArgumentFillsTheBox_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("shown");
    QTest::newRow("none: the box as always") << QStringList{} << texts::DefaultServerAddress;
    QTest::newRow("loopback, as playing alone passes it")
        << QStringList{"127.0.0.1"} << "127.0.0.1";
    QTest::newRow("blanks around") << QStringList{" 10.0.0.7 "} << "10.0.0.7";
    QTest::newRow("a host name") << QStringList{"friend.local"} << "friend.local";
}

// `veltarin-client [ADDRESS]`: the address goes into «IP сервера»; without one the box starts with
// the default address.
void TestWindow::addressArgumentFillsTheBox() {
    QFETCH(QStringList, arguments);
    QFETCH(QString, shown);
    // The arguments go through the program's own parser, with the program name put first as in a
    // real command line, and then into the window. No process is started.
    const QString address =
        ui::clientCommandLine(QStringList{"veltarin-client"} + arguments).address;
    // With no address given the box is left alone, so the first row sees the default that the
    // window set for itself.
    if (!address.isEmpty()) {
        form->setServerAddress(address);
    }
    QCOMPARE(child<QLineEdit>("txtRemoteIp")->text(), shown);
}

void TestWindow::loadSetsTheInitialState() {
    const game::GameState& st = form->gameState();
    QCOMPARE(st.PlacedCount, 0);
    QVERIFY(st.MyBoardText.empty());
    QCOMPARE(st.HitsOnHim, 0);
    QCOMPARE(st.HitsOnMe, 0);
    // The last result starts as the text "0", not as an empty string.
    QCOMPARE(st.LastResult, std::string("0"));
    QCOMPARE(st.ShotCount, 0);
    QVERIFY(st.MyShips == game::Grid{} && st.HimShots == game::Grid{} &&
            st.HimShips == game::Grid{});

    auto* him = child<BoardCanvas>("pctHim");
    QCOMPARE(him->cursor().shape(), Qt::BitmapCursor);
    QCOMPARE(him->cursor().hotSpot(), QPoint(8, 8));
    QCOMPARE(pctMy()->cursor().shape(), Qt::ArrowCursor);
    // The disabled opponent's board looks exactly like the enabled own one.
    QCOMPARE(him->grab().toImage(), pctMy()->grab().toImage());

    // A click on the opponent's board at start reaches nothing.
    QTest::mouseClick(him, Qt::LeftButton, {}, QPoint(40, 40));
    QCOMPARE(form->gameState().ShotCount, 0);
    // ColorAt counts in cells from 0, so (2.5, 2.5) is the middle of cell (3, 3). The click at
    // pixel (40, 40) falls there too, the board being 161 pixels wide for ten cells, about 16
    // each.
    QCOMPARE(him->ColorAt(2.5f, 2.5f), game::ColorWater);
}

void TestWindow::clickTogglesACell_data() {
    QTest::addColumn<Qt::MouseButton>("button");
    QTest::newRow("left") << Qt::LeftButton;
    QTest::newRow("right") << Qt::RightButton;
    QTest::newRow("middle") << Qt::MiddleButton;
}

// Placing and removing are the same click: the first turns water into ship and the second, on
// another pixel of that cell, turns it back. Three buttons are tried, since each must do the same.
void TestWindow::clickTogglesACell() {
    QFETCH(Qt::MouseButton, button);
    // Message boxes raised by a click are listed in closer.boxes, so the closer has to exist
    // before the first click.
    BoxCloser closer;
    click({4, 6}, button, 0); // on the grid line pixels of the cell
    QCOMPARE(pctMy()->ColorAt(3.0f, 5.0f), game::ColorShip);
    // A cell includes its start and excludes its end: cell (4, 6) covers x from 3.0 up to but not
    // including 4.0, and y from 5.0 to 6.0. So (3.99, 5.99) is still ship and (4.0, 5.5) is
    // already the neighbour's water.
    QCOMPARE(pctMy()->ColorAt(3.99f, 5.99f), game::ColorShip);
    QCOMPARE(pctMy()->ColorAt(4.0f, 5.5f), game::ColorWater);
    QCOMPARE(form->gameState().PlacedCount, 1);

    click({4, 6}, button, 7); // elsewhere in the same cell
    QCOMPARE(pctMy()->ColorAt(3.5f, 5.5f), game::ColorWater);
    QCOMPARE(form->gameState().PlacedCount, 0);
    QVERIFY(closer.boxes.isEmpty());
    QCOMPARE(child<QLabel>("lblGame")->text(), texts::PlaceShips);
}

void TestWindow::cornerContactIsRefusedWithABox() {
    BoxCloser closer;
    click({2, 2});
    const QImage before = pctMy()->picture();

    // Cell (3, 3) differs from (2, 2) by one in both directions, so the two meet only at a corner.
    click({3, 3}, Qt::RightButton, 4);
    QCOMPARE(closer.boxes.size(), 1);
    const Box box = closer.boxes.first();
    QCOMPARE(box.text, QStringLiteral("Неправильная расстановка!"));
    QCOMPARE(box.title, QStringLiteral("Вельтарин - Клиент"));
    QCOMPARE(box.icon, QMessageBox::Critical);
    QCOMPARE(box.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    // Comparing the whole picture shows that the refused cell left no trace, neither its own
    // colour nor damage to its neighbours.
    QCOMPARE(pctMy()->picture(), before);
    QCOMPARE(form->gameState().PlacedCount, 1);

    // The player goes on placing: a cell that shares a side is accepted.
    click({2, 3}, Qt::MiddleButton, 9);
    // Still the one box from the refused click: this placement raised none.
    QCOMPARE(closer.boxes.size(), 1);
    QCOMPARE(pctMy()->ColorAt(1.5f, 2.5f), game::ColorShip);
    QCOMPARE(form->gameState().PlacedCount, 2);
}

// Each row is a sequence of clicks; the game starts on the last one and on no earlier one.
void TestWindow::twentiethCellPresentStartsTheGame_data() {
    // `clicks` is what the player does and `fleet` what must be on the board afterwards; they
    // differ where a cell is clicked more than once.
    QTest::addColumn<Cells>("clicks");
    QTest::addColumn<Cells>("fleet");

    QTest::newRow("classic fleet") << ClassicCells << ClassicCells;

    Cells removedAndAdded(ClassicCells.begin(), ClassicCells.end() - 1); // nineteen cells
    const game::Cell last = ClassicCells.back();
    // Cell (5, 3) is already placed, so its first click removes it and the second puts it back.
    // That makes 22 clicks for 20 cells, which shows that the start depends on the cells present
    // and not on the number of clicks.
    removedAndAdded.insert(removedAndAdded.end(), {{5, 3}, {5, 3}, last}); // 18, 19, then 20
    QTest::newRow("nineteen, one removed, two added") << removedAndAdded << ClassicCells;

    // The last cell of the board text, position 99, is set by these two.
    Cells rowRun;
    // A ship of ten is no part of the usual fleet, yet the game starts: the cells need only number
    // twenty and not touch at corners. The singles stand on every second cell with an empty row
    // between, so none touch.
    for (int X = 1; X <= 10; ++X) {
        rowRun.push_back({X, 1});
    }
    rowRun.insert(
        rowRun.end(),
        {{1, 3}, {3, 3}, {5, 3}, {7, 3}, {9, 3}, {1, 5}, {3, 5}, {5, 5}, {7, 5}, {10, 10}});
    QTest::newRow("a row of ten and ten singles") << rowRun << rowRun;

    Cells columnRun;
    for (int Y = 1; Y <= 10; ++Y) {
        columnRun.push_back({1, Y});
    }
    columnRun.insert(
        columnRun.end(),
        {{3, 1}, {5, 1}, {7, 1}, {9, 1}, {3, 3}, {5, 3}, {7, 3}, {9, 3}, {5, 10}, {10, 10}});
    QTest::newRow("a column of ten and ten singles") << columnRun << columnRun;
}

void TestWindow::twentiethCellPresentStartsTheGame() {
    QFETCH(Cells, clicks);
    QFETCH(Cells, fleet);
    BoxCloser closer;
    auto* cmdGame = child<QPushButton>("cmdGame");
    auto* cmdConnect = child<QPushButton>("cmdConnect");
    auto* lblGame = child<QLabel>("lblGame");

    // What the window looked like each time cmdGame was switched, in the same click.
    struct Switch {
        bool enabled;
        QString label;
        bool ownBoardEnabled;
    };
    QList<Switch> switches;
    // An event filter sees the button's change while the click is still being handled, which a
    // check after the click could not. It overrides a virtual method and has no signals or slots,
    // so it needs no Q_OBJECT.
    class Watch : public QObject {
    public:
        std::function<void()> onChange;
        bool eventFilter(QObject*, QEvent* e) override {
            // Qt sends this event from within setEnabled, after the state has changed, so
            // isEnabled() already gives the new value.
            if (e->type() == QEvent::EnabledChange) {
                onChange();
            }
            // Returning false passes the event on, so the button goes on working as if it were not
            // watched.
            return false;
        }
    } watch;
    watch.onChange = [&] {
        switches.append({cmdGame->isEnabled(), lblGame->text(), pctMy()->isEnabled()});
    };
    cmdGame->installEventFilter(&watch);

    const QList<Qt::MouseButton> buttons = {Qt::LeftButton, Qt::RightButton, Qt::MiddleButton};
    for (std::size_t i = 0; i < clicks.size(); ++i) {
        // Checked before each click, the last included, so a start on the nineteenth cell would be
        // caught here.
        QVERIFY2(!started(), qPrintable(QStringLiteral("started before click %1").arg(i + 1)));
        QVERIFY(!cmdConnect->isEnabled());
        // The buttons take turns by click number, and the number also picks the pixel, so one run
        // mixes buttons and places within the cells.
        click(clicks[i], buttons[qsizetype(i % 3)], static_cast<int>(i));
    }
    cmdGame->removeEventFilter(&watch);

    QVERIFY(closer.boxes.isEmpty());
    QVERIFY(started());
    QVERIFY(!cmdGame->isEnabled());
    QVERIFY(cmdConnect->isEnabled());
    QVERIFY(!child<QPushButton>("cmdDisconnect")->isEnabled());
    QCOMPARE(lblGame->text(), QStringLiteral("Игра начата"));
    // The last click switches cmdGame on and then off again. At the first switch the label still
    // asks for ships and the own board is enabled; by the second the label says all ships are
    // placed and the board is locked. The label's final text comes after both, so changing the
    // order of these steps breaks the test.
    QCOMPARE(switches.size(), 2);
    QVERIFY(switches[0].enabled && switches[0].ownBoardEnabled);
    QCOMPARE(switches[0].label, texts::PlaceShips);
    QVERIFY(!switches[1].enabled && !switches[1].ownBoardEnabled);
    QCOMPARE(switches[1].label, QStringLiteral("Вы расположили все корабли! Начинайте игру!"));

    const game::GameState& st = form->gameState();
    QCOMPARE(st.PlacedCount, 20);
    QCOMPARE(st.MyBoardText, testing::textOfCells(fleet));
    // One character for each of the 10 by 10 cells.
    QCOMPARE(st.MyBoardText.size(), std::size_t(100));
    for (int Y = 1; Y <= 10; ++Y) {
        for (int X = 1; X <= 10; ++X) {
            // The grid is indexed from 1 and holds 1 for a ship and 0 for water, so stray cells
            // are caught as well as missing ones.
            QCOMPARE(st.MyShips(X, Y),
                     std::ranges::find(fleet, game::Cell{X, Y}) != fleet.end() ? 1 : 0);
        }
    }
}

void TestWindow::clicksAfterTheStartChangeNothing() {
    BoxCloser closer;
    // Placing the whole classic fleet is what starts the game and locks the board.
    for (std::size_t i = 0; i < ClassicCells.size(); ++i) {
        click(ClassicCells[i], Qt::LeftButton, static_cast<int>(i));
    }
    QVERIFY(started());
    const QImage picture = pctMy()->picture();
    const std::string text = form->gameState().MyBoardText;

    // A ship cell, a water cell and a cell at a ship's corner, with every button.
    for (Qt::MouseButton b : {Qt::LeftButton, Qt::RightButton, Qt::MiddleButton}) {
        // While ships are being placed, these three clicks would remove a cell, add one and raise
        // the refusal box. After the start, the picture, the board text, the count and the list of
        // boxes must all stay as they were.
        click({1, 1}, b, 3);
        click({5, 5}, b, 3);
        click({2, 2}, b, 3);
    }
    // Lets the event loop run for a moment, so that a repaint or box put off until later would
    // show up before the checks.
    QTest::qWait(20);
    QVERIFY(closer.boxes.isEmpty());
    QCOMPARE(pctMy()->picture(), picture);
    QCOMPARE(form->gameState().MyBoardText, text);
    QCOMPARE(form->gameState().PlacedCount, 20);
    QCOMPARE(child<QLabel>("lblGame")->text(), QStringLiteral("Игра начата"));
    QVERIFY(child<QPushButton>("cmdConnect")->isEnabled());
}

// Creates a QApplication, which widgets need, so this test has to run on some Qt platform, real or
// offscreen.
QTEST_MAIN(TestWindow)
#include "tst_window.moc"
