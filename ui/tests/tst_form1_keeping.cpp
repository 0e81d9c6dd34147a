// The client window with a game file: a saved game shows again with every mark, its address and
// the restored line, and «Игра» drops it; the game in progress is written after each change and
// cleared at placement again; a broken or unwritable file never stops a game.
#include "tests/support/box_closer.h"
#include "tests/support/fleets.h"
#include "tests/support/kept_game.h"
#include "tests/support/loopback.h"
#include "tests/support/window_driver.h"
#include "ui/boardcanvas.h"
#include "ui/form1.h"
#include "ui/texts.h"

#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

namespace {

using testing::contentOf;
using testing::writeFile;

// A game two shots each way in: we sank the single at (10, 1) and missed (2, 2); the opponent
// hit our (1, 1) and missed (5, 2). Written as the window writes it, with its address and level.
QByteArray savedGame() {
    return testing::twoShotsGame(testing::KeptSide::Client, "address 10.1.2.3\n"
                                                            "level 2\n");
}

} // namespace

class TestForm1Keeping : public QObject {
    Q_OBJECT

private slots:
    void init() {
        QVERIFY(m_dir.isValid());
        m_gamePath = m_dir.filePath("state/client.game");
        QFile::remove(m_gamePath);
    }

    // A saved game shows as it stood: both boards with every mark, its address in «IP сервера»,
    // the restored line; «Соединиться» and «Игра» take a press, the own board none. «Игра»
    // drops it: placement again, with the address kept, and the file cleared.
    void restoredGameShowsAndDrops_data() {
        QTest::addColumn<bool>("pressGame");
        QTest::addColumn<QString>("line");
        QTest::addColumn<QByteArray>("ownPaint");
        QTest::addColumn<QByteArray>("theirPaint");
        QTest::addColumn<int>("shots");
        QTest::addColumn<int>("hitsOnMe");
        QTest::addColumn<bool>("placing");         // the own board takes clicks, the buttons none
        QTest::addColumn<QByteArray>("fileAfter"); // null: removed
        const QByteArray water(100, '.');
        QTest::newRow("shown as it stood")
            << false << QString("Прерванная игра восстановлена. Соединитесь, чтобы продолжить")
            << testing::OwnBoardAfterTwoShots << testing::OtherBoardAfterTwoShots << 2 << 1 << false
            << savedGame(); // nothing rewritten by showing it
        QTest::newRow("dropped by «Игра»") << true << QString("Располагайте корабли") << water
                                           << water << 0 << 0 << true << QByteArray();
    }
    void restoredGameShowsAndDrops() {
        QFETCH(bool, pressGame);
        QFETCH(QString, line);
        QFETCH(QByteArray, ownPaint);
        QFETCH(QByteArray, theirPaint);
        QFETCH(int, shots);
        QFETCH(int, hitsOnMe);
        QFETCH(bool, placing);
        QFETCH(QByteArray, fileAfter);
        writeFile(m_gamePath, savedGame());
        Form1 form(testing::freePort());
        form.keepGames({}, m_gamePath);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        const testing::Controls ui = testing::Controls::of(form);
        if (pressGame) {
            QTest::mouseClick(ui.cmdGame, Qt::LeftButton);
        }
        QCOMPARE(ui.lblGame->text(), line);
        QCOMPARE(ui.txtRemoteIp->text(), QString("10.1.2.3"));
        QCOMPARE(testing::paintOf(ui.pctMy), ownPaint);
        QCOMPARE(testing::paintOf(ui.pctHim), theirPaint);
        QCOMPARE(form.gameState().ShotCount, std::int16_t(shots));
        QCOMPARE(form.gameState().HitsOnMe, std::int16_t(hitsOnMe));
        QCOMPARE(ui.pctMy->isEnabled(), placing);
        QVERIFY(!ui.pctHim->isEnabled());
        QCOMPARE(ui.cmdConnect->isEnabled(), !placing);
        QCOMPARE(ui.cmdGame->isEnabled(), !placing);
        QCOMPARE(QFile::exists(m_gamePath), !fileAfter.isNull());
        QCOMPARE(contentOf(m_gamePath), fileAfter);
    }

    // The fleet placed is the first thing saved: a window started again has it back.
    void placedFleetIsSaved() {
        {
            Form1 form(testing::freePort());
            form.keepGames({}, m_gamePath);
            QVERIFY(testing::showWithFleet(form).complete());
            QVERIFY(contentOf(m_gamePath)
                        .contains("fleet " + QByteArray(testing::ClassicBoard.data())));
        } // closed mid-game: the game stays
        Form1 again(testing::freePort());
        again.keepGames({}, m_gamePath);
        QCOMPARE(again.gameState().MyShips, testing::classicFleet());
        QCOMPARE(testing::Controls::of(again).lblGame->text(), texts::ClientGameRestored);
    }

    // A file that is not a game, and a place that cannot be written: the window plays as
    // without them, and the next game replaces a broken file.
    void brokenOrUnwritableFileNeverStopsAGame_data() {
        QTest::addColumn<bool>("unwritable");
        QTest::addRow("not a game") << false;
        QTest::addRow("its folder is a file") << true;
    }
    void brokenOrUnwritableFileNeverStopsAGame() {
        QFETCH(bool, unwritable);
        QString path = m_gamePath;
        if (unwritable) {
            path = testing::unwritablePath(m_dir, QStringLiteral("client.game"));
        } else {
            writeFile(path, "garbage\n");
        }
        Form1 form(testing::freePort());
        form.keepGames({}, path);
        const testing::Controls ui = testing::showWithFleet(form);
        QVERIFY(ui.complete());
        QCOMPARE(ui.lblGame->text(), texts::GameStarted);
        QVERIFY(ui.cmdConnect->isEnabled());
        if (!unwritable) {
            QCOMPARE(contentOf(path).left(8), QByteArray("veltarin")); // the new game replaced it
        }
    }

private:
    QTemporaryDir m_dir;
    QString m_gamePath;
    testing::BoxCloser m_boxes;
};

QTEST_MAIN(TestForm1Keeping)
#include "tst_form1_keeping.moc"
