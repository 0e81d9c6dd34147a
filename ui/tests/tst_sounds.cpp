// The game's sounds: which moment plays which sound, in both windows and for both sides' shots;
// the sound files the build made for each; M, which turns sound off and on and is remembered for
// every window; and «Звук» in the window for playing the computer. No sound server here: what a
// window plays is what it asks its player for (tst_sound_server hears it on a real server).
#include "tests/support/fleets.h"
#include "tests/support/host_window.h"
#include "tests/support/kept_game.h"
#include "tests/support/loopback.h"
#include "tests/support/loopback_client.h"
#include "tests/support/window_and_server.h"
#include "ui/event_sounds.h"
#include "ui/form1.h"
#include "ui/hostwindow.h"
#include "ui/solowindow.h"

#include <QCheckBox>
#include <QFile>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

Q_DECLARE_METATYPE(ui::Sound)

namespace {

using game::Cell;
using testing::shotText;
using ui::Sound;

constexpr int Timeout = 5000;

// The sounds a window asked for since the spy began, as their files' names.
QStringList namesOf(const QSignalSpy& spy) {
    QStringList names;
    for (const QList<QVariant>& call : spy) {
        names << QString::fromLatin1(ui::fileOf(call.at(0).value<Sound>()));
    }
    return names;
}

ui::EventSounds* soundsOf(const QWidget& window) {
    return window.findChild<ui::EventSounds*>();
}

} // namespace

class TestSounds : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void soundOfEachOutcome_data();
    void soundOfEachOutcome();
    void eachSoundIsAShortWave_data();
    void eachSoundIsAShortWave();

    void ourShotsInTheClient_data();
    void ourShotsInTheClient();
    void theirShotsInTheClient_data();
    void theirShotsInTheClient();
    void winAndLossInTheClient();
    void bothSidesInTheHost();
    void restoredGameIsSilent_data();
    void restoredGameIsSilent();

    void mKeyTogglesAndIsRemembered();
    void mKeyInTheAddressBox();
    void mKeyInTheHostWindow();
    void soloWindowSoundBox();

private:
    testing::WindowAndServer game;
    QTemporaryDir config;
};

void TestSounds::initTestCase() {
    qRegisterMetaType<Sound>();
    // Settings of this test's own, before anything reads them: M writes the choice.
    QVERIFY(config.isValid());
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
}

void TestSounds::init() {
    ui::setSoundSetting(true);
}

void TestSounds::cleanup() {
    game.close();
}

// The rule on its own: each outcome of either side's shot, and a report of no known letter.
void TestSounds::soundOfEachOutcome_data() {
    QTest::addColumn<int>("outcome");  // -1: no outcome, a letter other than N, R and Y
    QTest::addColumn<QString>("file"); // empty: no sound

    QTest::newRow("miss") << int(game::ShotOutcome::Miss) << "miss.wav";
    QTest::newRow("hit") << int(game::ShotOutcome::Hit) << "hit.wav";
    QTest::newRow("kill") << int(game::ShotOutcome::Kill) << "sunk.wav";
    QTest::newRow("their unknown letter") << -1 << "";
}

void TestSounds::soundOfEachOutcome() {
    QFETCH(int, outcome);
    QFETCH(QString, file);
    const std::optional<Sound> sound = ui::soundOf(
        outcome < 0 ? std::nullopt : std::optional(static_cast<game::ShotOutcome>(outcome)));
    QCOMPARE(sound ? QString::fromLatin1(ui::fileOf(*sound)) : QString(), file);
}

// The build synthesised a file for every sound the windows name: a mono 16-bit wave under a
// second that is not silence.
void TestSounds::eachSoundIsAShortWave_data() {
    QTest::addColumn<Sound>("sound");
    QTest::newRow("miss") << Sound::Miss;
    QTest::newRow("hit") << Sound::Hit;
    QTest::newRow("sunk") << Sound::Sunk;
    QTest::newRow("win") << Sound::Win;
    QTest::newRow("loss") << Sound::Loss;
}

void TestSounds::eachSoundIsAShortWave() {
    QFETCH(Sound, sound);
    QFile file(QStringLiteral(VELTARIN_SOUNDS_DIR "/") + QString::fromLatin1(ui::fileOf(sound)));
    QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(file.fileName()));
    const QByteArray wave = file.readAll();
    QVERIFY(wave.size() > 44);
    QCOMPARE(wave.left(4), QByteArray("RIFF"));
    QCOMPARE(wave.mid(8, 8), QByteArray("WAVEfmt "));
    auto le = [&](int at, int bytes) {
        quint32 v = 0;
        for (int i = bytes - 1; i >= 0; --i) {
            v = (v << 8) | quint8(wave[at + i]);
        }
        return v;
    };
    QCOMPARE(le(22, 2), 1u);  // one channel
    QCOMPARE(le(34, 2), 16u); // bits a sample
    const quint32 rate = le(24, 4);
    const quint32 dataBytes = le(40, 4);
    const double seconds = double(dataBytes) / 2 / rate;
    QVERIFY2(seconds > 0.1 && seconds < 1.0, qPrintable(QString::number(seconds)));
    int peak = 0;
    for (qsizetype i = 44; i + 1 < wave.size(); i += 2) {
        peak = std::max(peak, std::abs(int(qint16(le(int(i), 2)))));
    }
    QVERIFY2(peak > 8000, qPrintable(QString::number(peak)));
}

// The player's own shots at HisBoard (its single at (10, 1), its four along row 1), each with
// the sound of what it did.
void TestSounds::ourShotsInTheClient_data() {
    QTest::addColumn<Cell>("cell");
    QTest::addColumn<QString>("file");
    QTest::newRow("water") << Cell{5, 10} << "miss.wav";
    QTest::newRow("a ship's first cell") << Cell{1, 1} << "hit.wav";
    QTest::newRow("a single") << Cell{10, 1} << "sunk.wav";
}

void TestSounds::ourShotsInTheClient() {
    QFETCH(Cell, cell);
    QFETCH(QString, file);
    QVERIFY(game.open());
    testing::ServerPeer* peer = game.openGame();
    QVERIFY(peer);
    QSignalSpy played(soundsOf(*game.form), &ui::EventSounds::played);
    game.fire(cell);
    QCOMPARE(namesOf(played), QStringList{file});
}

// The opponent's reports on the player's fleet (ClassicBoard), with the sound of each; a report
// of an unknown letter plays nothing.
void TestSounds::theirShotsInTheClient_data() {
    QTest::addColumn<QByteArray>("report");
    QTest::addColumn<QStringList>("files");
    QTest::newRow("miss") << QByteArray("N 10, 10") << QStringList{"miss.wav"};
    QTest::newRow("hit") << QByteArray("R 1, 1") << QStringList{"hit.wav"};
    QTest::newRow("kill") << QByteArray("Y 10, 5") << QStringList{"sunk.wav"};
    QTest::newRow("unknown letter") << QByteArray("Q 1, 1") << QStringList{};
}

void TestSounds::theirShotsInTheClient() {
    QFETCH(QByteArray, report);
    QFETCH(QStringList, files);
    QVERIFY(game.open());
    testing::ServerPeer* peer = game.openGame();
    QVERIFY(peer);
    game.fire({5, 10}); // a miss: the move goes to the opponent
    QSignalSpy played(soundsOf(*game.form), &ui::EventSounds::played);
    QVERIFY(game.deliver(peer, report));
    QCOMPARE(namesOf(played), files);
}

// The shot that ends the game plays its kill, cut short by the win; the last report against
// the player plays the kill and then the loss.
void TestSounds::winAndLossInTheClient() {
    QVERIFY(game.open());
    testing::ServerPeer* peer = game.openGame();
    QVERIFY(peer);
    const std::vector<Cell> his = testing::cellsOf(testing::OtherBoard);
    for (std::size_t i = 0; i + 1 < his.size(); ++i) {
        game.fire(his[i]);
    }
    QSignalSpy won(soundsOf(*game.form), &ui::EventSounds::played);
    game.fire(his.back());
    QCOMPARE(namesOf(won), (QStringList{"sunk.wav", "win.wav"}));
    game.close();

    QVERIFY(game.open());
    peer = game.openGame();
    QVERIFY(peer);
    game.fire({5, 10});
    const std::vector<Cell>& mine = testing::ClassicCells;
    for (std::size_t i = 0; i + 1 < mine.size(); ++i) {
        QVERIFY(game.deliver(peer, shotText('R', mine[i])));
    }
    QSignalSpy lost(soundsOf(*game.form), &ui::EventSounds::played);
    QVERIFY(game.deliver(peer, shotText('Y', mine.back())));
    QCOMPARE(namesOf(lost), (QStringList{"sunk.wav", "loss.wav"}));
}

// The host window plays the same: the player's shots on the host's fleet, and the host's own.
void TestSounds::bothSidesInTheHost() {
    quint16 port = 0;
    const std::unique_ptr<HostWindow> shown = testing::shownHostWindow(port);
    QVERIFY(shown);
    HostWindow& host = *shown;
    const testing::Controls ui = testing::Controls::of(host, QStringLiteral("cmdListen"));
    testing::placeFleet(ui.pctMy);
    testing::LoopbackClient player(port);
    QVERIFY(player.waitReads(1)); // "Ready"
    player.send(testing::HisBoard);
    QVERIFY(player.waitReads(2)); // the host's board
    QSignalSpy played(soundsOf(host), &ui::EventSounds::played);
    player.send("R 1, 1");
    QVERIFY(QTest::qWaitFor([&] { return played.size() == 1; }, Timeout));
    player.send("N 10, 10");
    QVERIFY(QTest::qWaitFor([&] { return played.size() == 2 && ui.pctHim->isEnabled(); }, Timeout));
    QTest::mouseClick(ui.pctHim, Qt::LeftButton, {}, testing::centreOf({10, 1}));
    QCOMPARE(namesOf(played), (QStringList{"hit.wav", "miss.wav", "sunk.wav"}));
}

// A restored game is a repaint, not a shot: each window shows the marks of the saved game again,
// a kill and a miss of its own, a hit and a miss of the other side's, and plays nothing for them.
void TestSounds::restoredGameIsSilent_data() {
    QTest::addColumn<bool>("host");
    QTest::newRow("the client") << false;
    QTest::newRow("the host") << true;
}

void TestSounds::restoredGameIsSilent() {
    QFETCH(bool, host);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("saved.game"));
    testing::writeFile(
        path, testing::twoShotsGame(host ? testing::KeptSide::Host : testing::KeptSide::Client,
                                    "address 127.0.0.1\n"));

    std::unique_ptr<HostWindow> hostWindow;
    std::unique_ptr<Form1> form;
    if (host) {
        quint16 port = 0;
        hostWindow = testing::listeningHostWindow(port);
        QVERIFY(hostWindow && hostWindow->isListening());
    } else {
        form = std::make_unique<Form1>(testing::freePort());
    }
    QWidget* window = host ? static_cast<QWidget*>(hostWindow.get()) : form.get();
    QSignalSpy played(soundsOf(*window), &ui::EventSounds::played);
    if (host) {
        hostWindow->keepGames({}, path);
    } else {
        form->keepGames({}, path);
    }
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    const testing::Controls ui = testing::Controls::of(*window);
    QCOMPARE(testing::paintOf(ui.pctMy), testing::OwnBoardAfterTwoShots);
    QCOMPARE(testing::paintOf(ui.pctHim), testing::OtherBoardAfterTwoShots);
    QCOMPARE(namesOf(played), QStringList{});
}

// M turns sound off: nothing plays, and a window opened later starts silent; M again turns it on.
void TestSounds::mKeyTogglesAndIsRemembered() {
    QVERIFY(game.open());
    testing::ServerPeer* peer = game.openGame();
    QVERIFY(peer);
    ui::EventSounds* sounds = soundsOf(*game.form);
    QSignalSpy played(sounds, &ui::EventSounds::played);
    game.ui.pctHim->setFocus();
    QTest::keyClick(game.form.get(), Qt::Key_M);
    QVERIFY(!sounds->isOn());
    game.fire({1, 1});
    QCOMPARE(played.size(), 0);
    QVERIFY(!ui::soundSetting());
    {
        Form1 later(testing::freePort());
        QVERIFY(!soundsOf(later)->isOn());
    }
    QTest::keyClick(game.form.get(), Qt::Key_M);
    QVERIFY(sounds->isOn());
    game.fire({2, 1});
    QCOMPARE(namesOf(played), QStringList{"hit.wav"});
    QVERIFY(ui::soundSetting());
}

// The focus waits in «IP сервера» while the opponent moves: M there turns sound off too, and is
// not typed; Shift+M types the letter; the box keeps every other letter.
void TestSounds::mKeyInTheAddressBox() {
    QVERIFY(game.open());
    ui::EventSounds* sounds = soundsOf(*game.form);
    QLineEdit* box = game.ui.txtRemoteIp;
    box->clear();
    box->setFocus();
    QTest::keyClicks(box, "host");
    QTest::keyClick(box, Qt::Key_M);
    QVERIFY(!sounds->isOn());
    QTest::keyClick(box, 'M', Qt::ShiftModifier);
    QVERIFY(!sounds->isOn());
    QCOMPARE(box->text(), QStringLiteral("hostM"));
}

void TestSounds::mKeyInTheHostWindow() {
    quint16 port = 0;
    const std::unique_ptr<HostWindow> shown = testing::shownHostWindow(port);
    QVERIFY(shown);
    HostWindow& host = *shown;
    ui::EventSounds* sounds = soundsOf(host);
    QVERIFY(sounds->isOn());
    QTest::keyClick(&host, Qt::Key_M);
    QVERIFY(!sounds->isOn());
    QVERIFY(!ui::soundSetting());
    QTest::keyClick(&host, Qt::Key_M);
    QVERIFY(sounds->isOn());
}

// «Звук» shows the choice the game's windows made, and sets it for them.
void TestSounds::soloWindowSoundBox() {
    ui::setSoundSetting(false);
    SoloSetup setup;
    setup.settingsFile = config.filePath(QStringLiteral("solo.ini"));
    SoloWindow solo(setup);
    auto* box = solo.findChild<QCheckBox*>(QStringLiteral("sound"));
    QVERIFY(box);
    QCOMPARE(box->text(), QStringLiteral("Звук"));
    QVERIFY(!box->isChecked());
    box->click();
    QVERIFY(ui::soundSetting());
    Form1 client(testing::freePort());
    QVERIFY(soundsOf(client)->isOn());
    box->click();
    QVERIFY(!ui::soundSetting());
}

QTEST_MAIN(TestSounds)
#include "tst_sounds.moc"
