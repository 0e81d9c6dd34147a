// The chat channel's frames: a peer's bytes split anywhere, bounded, valid UTF-8 or refused, and
// never taken faster than a person types.
#include "protocol/chat.h"

#include <QTest>

#include <chrono>
#include <string>

namespace {

using protocol::chat::Decoder;
using protocol::chat::Fault;
using namespace std::chrono_literals;

const Decoder::Clock::time_point T0{};

std::string repeated(std::string_view piece, int times) {
    std::string s;
    for (int i = 0; i < times; ++i) {
        s += piece;
    }
    return s;
}

// A decoder past a hello, so that each case starts at its frames.
Decoder greeted() {
    Decoder d;
    d.feed("Veltarin 1\n", T0);
    return d;
}

} // namespace

Q_DECLARE_METATYPE(Fault)

class TstChat : public QObject {
    Q_OBJECT
private slots:
    // One stream of a hello and three messages, cut at every byte and fed a byte at a time:
    // the same texts come out, each once, whatever the cut.
    void splitsAtEveryByte() {
        const std::string stream =
            "Veltarin 1\nM ещё партию?\nM \nM a\xF0\x9F\x9A\xA2 b\n"; // U+1F6A2, four bytes
        const std::vector<std::string> expected = {"ещё партию?", "", "a\xF0\x9F\x9A\xA2 b"};
        for (std::size_t cut = 0; cut <= stream.size(); ++cut) {
            Decoder d;
            std::vector<std::string> got = d.feed(std::string_view(stream).substr(0, cut), T0);
            for (std::string& t : d.feed(std::string_view(stream).substr(cut), T0)) {
                got.push_back(std::move(t));
            }
            QCOMPARE(got, expected);
            QCOMPARE(d.fault(), Fault::None);
        }
        Decoder bytewise;
        std::vector<std::string> got;
        for (char c : stream) {
            for (std::string& t : bytewise.feed(std::string_view(&c, 1), T0)) {
                got.push_back(std::move(t));
            }
        }
        QCOMPARE(got, expected);
        QVERIFY(bytewise.greeted());
        QCOMPARE(bytewise.peerVersion(), 1U);
    }

    void hello_data() {
        QTest::addColumn<QByteArray>("hello");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<uint>("version");
        QTest::newRow("ours") << QByteArray("Veltarin 1\n") << true << 1U;
        QTest::newRow("a later version with words of its own")
            << QByteArray("Veltarin 12 emoji files\n") << true << 12U;
        QTest::newRow("no hello") << QByteArray("M hi\n") << false << 0U;
        QTest::newRow("another program") << QByteArray("Otherprog 1\n") << false << 0U;
        QTest::newRow("no version") << QByteArray("Veltarin\n") << false << 0U;
        QTest::newRow("blank, no version") << QByteArray("Veltarin \n") << false << 0U;
        QTest::newRow("version 0") << QByteArray("Veltarin 0\n") << false << 0U;
        QTest::newRow("version not a number") << QByteArray("Veltarin 1x\n") << false << 0U;
        QTest::newRow("ten digits") << QByteArray("Veltarin 1234567890\n") << false << 0U;
        QTest::newRow("lower case") << QByteArray("veltarin 1\n") << false << 0U;
        QTest::newRow("the game's first message") << QByteArray("Ready\n") << false << 0U;
    }
    void hello() {
        QFETCH(QByteArray, hello);
        QFETCH(bool, accepted);
        QFETCH(uint, version);
        Decoder d;
        const std::vector<std::string> texts = d.feed(hello.toStdString() + "M after\n", T0);
        QCOMPARE(d.greeted(), accepted);
        QCOMPARE(d.peerVersion(), version);
        QCOMPARE(d.fault(), accepted ? Fault::None : Fault::BadHello);
        QCOMPARE(texts, accepted ? std::vector<std::string>{"after"} : std::vector<std::string>{});
    }

    // The bound is 200 characters however many bytes each takes, and a frame is refused as soon
    // as it holds more bytes than the longest message can, before any LF comes.
    void overlong_data() {
        QTest::addColumn<QByteArray>("frame");
        QTest::addColumn<bool>("taken");
        QTest::newRow("200 ASCII")
            << QByteArray::fromStdString("M " + repeated("a", 200) + "\n") << true;
        QTest::newRow("201 ASCII")
            << QByteArray::fromStdString("M " + repeated("a", 201) + "\n") << false;
        QTest::newRow("200 of four bytes")
            << QByteArray::fromStdString("M " + repeated("\xF0\x9F\x9A\xA2", 200) + "\n") << true;
        QTest::newRow("201 Cyrillic")
            << QByteArray::fromStdString("M " + repeated("ж", 201) + "\n") << false;
        QTest::newRow("skipped kind, 801 bytes of body")
            << QByteArray::fromStdString("X " + repeated("a", 801) + "\n") << false;
        QTest::newRow("skipped kind, 800 bytes of body")
            << QByteArray::fromStdString("X " + repeated("a", 800) + "\n") << true;
    }
    void overlong() {
        QFETCH(QByteArray, frame);
        QFETCH(bool, taken);
        Decoder d = greeted();
        d.feed(frame.toStdString(), T0);
        QCOMPARE(d.fault(), taken ? Fault::None : Fault::Overlong);
    }

    void overlongWithoutLineFeed() {
        Decoder d = greeted();
        d.feed("M " + repeated("a", 801), T0);
        QCOMPARE(d.fault(), Fault::None); // 803 bytes with its LF: it may still end
        d.feed("a", T0);
        QCOMPARE(d.fault(), Fault::Overlong);
        // Nothing is read after a fault, a well-formed frame included.
        QVERIFY(d.feed("\nM late\n", T0).empty());
    }

    void invalidUtf8_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::newRow("overlong slash") << QByteArray("\xC0\xAF");
        QTest::newRow("overlong three bytes") << QByteArray("\xE0\x80\xAF");
        QTest::newRow("surrogate") << QByteArray("\xED\xA0\x80");
        QTest::newRow("past U+10FFFF") << QByteArray("\xF4\x90\x80\x80");
        QTest::newRow("F5 lead") << QByteArray("\xF5\x80\x80\x80");
        QTest::newRow("cut short before LF") << QByteArray("ab\xD0");
        QTest::newRow("stray continuation") << QByteArray("a\x80z");
        QTest::newRow("Latin-1 text") << QByteArray("caf\xE9");
    }
    void invalidUtf8() {
        QFETCH(QByteArray, text);
        Decoder d = greeted();
        QVERIFY(d.feed("M " + text.toStdString() + "\nM next\n", T0).empty());
        QCOMPARE(d.fault(), Fault::BadUtf8);
    }

    void validUtf8IsTaken_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::newRow("U+10FFFF") << QByteArray("\xF4\x8F\xBF\xBF");
        QTest::newRow("U+D7FF, under the surrogates") << QByteArray("\xED\x9F\xBF");
        QTest::newRow("controls, cleaned for the screen later") << QByteArray("a\tb\r\x01");
        QTest::newRow("a right-to-left override") << QByteArray("\xE2\x80\xAEzyx");
    }
    void validUtf8IsTaken() {
        QFETCH(QByteArray, text);
        Decoder d = greeted();
        QCOMPARE(d.feed("M " + text.toStdString() + "\n", T0),
                 std::vector<std::string>{text.toStdString()});
    }

    void notAFrame_data() {
        QTest::addColumn<QByteArray>("line");
        QTest::newRow("empty line") << QByteArray("\n");
        QTest::newRow("M without its blank") << QByteArray("Mhi\n");
        QTest::newRow("M alone") << QByteArray("M\n");
        QTest::newRow("lower-case kind") << QByteArray("m hi\n");
        QTest::newRow("a digit") << QByteArray("1 hi\n");
    }
    void notAFrame() {
        QFETCH(QByteArray, line);
        Decoder d = greeted();
        d.feed(line.toStdString(), T0);
        QCOMPARE(d.fault(), Fault::NotAFrame);
    }

    // Later versions' kinds pass without a word, and only the messages come out; a game's
    // shot report sent here by mistake reads as one of them.
    void otherKindsAreSkipped() {
        Decoder d = greeted();
        QCOMPARE(d.feed("T\nF name.png 1024\nN 3, 7\nM hi\n", T0), std::vector<std::string>{"hi"});
        QCOMPARE(d.skipped(), 3U);
        QCOMPARE(d.fault(), Fault::None);
    }

    // Five in any one second are taken, the sixth dropped and counted; a message is taken again
    // once the fifth before it is a second old.
    void floodLimit() {
        Decoder d = greeted();
        QCOMPARE(d.feed(repeated("M x\n", 5), T0).size(), 5U);
        QVERIFY(d.feed("M sixth\n", T0 + 999ms).empty());
        QCOMPARE(d.dropped(), 1U);
        QCOMPARE(d.feed("M seventh\n", T0 + 1000ms), std::vector<std::string>{"seventh"});
        // The window slides: four more fit at the same moment, the fifth waits for the one taken
        // at T0 + 1000 ms to grow a second old.
        QCOMPARE(d.feed(repeated("M x\n", 5), T0 + 1000ms).size(), 4U);
        QCOMPARE(d.dropped(), 2U);
        QCOMPARE(d.feed("M x\n", T0 + 1999ms).size(), 0U);
        QCOMPARE(d.feed("M x\n", T0 + 2000ms).size(), 1U);
        QCOMPARE(d.dropped(), 3U);
        // Spread out, any number passes.
        Decoder paced = greeted();
        for (int i = 1; i <= 60; ++i) {
            QCOMPARE(paced.feed("M y\n", T0 + i * 200ms).size(), 1U);
        }
        QCOMPARE(paced.dropped(), 0U);
        QCOMPARE(paced.fault(), Fault::None);
    }

    // Ten a second goes on dropping half and never closes; twenty dropped in a row close.
    void flood() {
        Decoder eager = greeted();
        std::size_t taken = 0;
        for (int i = 0; i < 100; ++i) {
            taken += eager.feed("M z\n", T0 + i * 100ms).size();
        }
        QCOMPARE(eager.fault(), Fault::None);
        QCOMPARE(taken, 50U);
        QCOMPARE(eager.dropped(), 50U);

        Decoder flooding = greeted();
        flooding.feed(repeated("M z\n", 5 + 19), T0);
        QCOMPARE(flooding.fault(), Fault::None);
        flooding.feed("M z\n", T0);
        QCOMPARE(flooding.fault(), Fault::Flood);
        QCOMPARE(flooding.dropped(), 20U);
    }

    void messageFrame_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QByteArray>("frame");
        QTest::newRow("plain") << QByteArray("ещё партию?") << QByteArray("M ещё партию?\n");
        QTest::newRow("line feeds become blanks") << QByteArray("a\nb\n") << QByteArray("M a b \n");
        QTest::newRow("a byte that is no UTF-8")
            << QByteArray("a\xFF") << QByteArray("M a\xEF\xBF\xBD\n");
        QTest::newRow("cut after 200 characters, not bytes")
            << QByteArray::fromStdString(repeated("ж", 205))
            << QByteArray::fromStdString("M " + repeated("ж", 200) + "\n");
        QTest::newRow("empty") << QByteArray() << QByteArray("M \n");
    }
    void messageFrame() {
        QFETCH(QByteArray, text);
        QFETCH(QByteArray, frame);
        const std::string written = protocol::chat::messageFrame(text.toStdString());
        QCOMPARE(QByteArray::fromStdString(written), frame);
        Decoder d = greeted();
        QCOMPARE(d.feed(written, T0).size(), 1U);
        QCOMPARE(d.fault(), Fault::None);
    }

    void helloFrame() { QCOMPARE(protocol::chat::helloFrame(), std::string("Veltarin 1\n")); }

    void portAfter() {
        QCOMPARE(protocol::chat::portAfter(1000), std::uint16_t(1001));
        QCOMPARE(protocol::chat::portAfter(65535), std::uint16_t(0));
    }
};

QTEST_APPLESS_MAIN(TstChat)
#include "tst_chat.moc"
