// The stream decoder: TCP splits and joins the sends of the other side, and the messages carry no
// delimiter, so the decoder has to find their borders again.
#include "protocol/decoder.h"
#include "tests/support/fleets.h"

#include <algorithm>
#include <cctype>

#include <QList>
#include <QMetaType>
#include <QRandomGenerator>
#include <QTest>

namespace {

std::string_view view(const QByteArray& bytes) {
    return {bytes.constData(), static_cast<std::size_t>(bytes.size())};
}

// A fleet of 20 cells; its text starts with '1', its mirror with '0', and the decoder has to find
// both right after the digits of a shot report.
const QByteArray Board1(testing::ClassicBoard.data(), qsizetype(testing::ClassicBoard.size()));
const QByteArray Board0 = [] {
    QByteArray b = Board1;
    std::reverse(b.begin(), b.end());
    return b;
}();

// Feeds one decoder, and after every arrival checks that each byte fed so far is in exactly one
// delivered message, in the unfinished bytes held or in the skipped count, in the order it was fed.
class Feeder {
public:
    QList<QByteArray> feed(const QByteArray& arrival) {
        const std::vector<std::string> out = decoder.feed(view(arrival));
        m_stream += arrival;
        return account(out);
    }
    // No byte came for a while: a held report is handed on as it is.
    QList<QByteArray> flush() {
        std::vector<std::string> out;
        decoder.flush(out);
        return account(out);
    }
    QByteArray unfinished() const {
        return {decoder.unfinished().data(), qsizetype(decoder.unfinished().size())};
    }

    protocol::StreamDecoder decoder;
    QList<QByteArray> all; // every message delivered so far
    QByteArray fault;      // the first broken rule; empty while the accounting holds

private:
    QList<QByteArray> account(const std::vector<std::string>& out) {
        QList<QByteArray> got;
        for (const std::string& m : out) {
            const QByteArray message = QByteArray::fromStdString(m);
            const qsizetype at = m_stream.indexOf(message, m_cursor);
            if (message.isEmpty() || at < 0) {
                fail("message not in the stream after the last one: " + message.left(40));
            } else {
                m_cursor = at + message.size();
            }
            m_delivered += message.size();
            got << message;
        }
        all += got;
        const std::string_view tail = decoder.unfinished();
        if (tail.size() > protocol::StreamDecoder::MaxUnfinished) {
            fail("unfinished bytes: " + QByteArray::number(qsizetype(tail.size())) + " bytes");
        }
        if (!m_stream.endsWith(QByteArray(tail.data(), qsizetype(tail.size()))) ||
            m_stream.size() - qsizetype(tail.size()) < m_cursor) {
            fail("unfinished bytes are not the end of the stream after the last message");
        }
        const std::uint64_t accounted =
            std::uint64_t(m_delivered) + tail.size() + decoder.skipped();
        if (accounted != std::uint64_t(m_stream.size())) {
            fail("fed " + QByteArray::number(m_stream.size()) + " bytes, accounted for " +
                 QByteArray::number(accounted));
        }
        return got;
    }
    void fail(const QByteArray& why) {
        if (fault.isEmpty()) {
            fault = why;
        }
    }

    QByteArray m_stream;
    qsizetype m_cursor = 0;
    qsizetype m_delivered = 0;
};

#define VERIFY_ACCOUNTING(feeder) QVERIFY2((feeder).fault.isEmpty(), (feeder).fault.constData())

// The messages of one whole game as the server sends them, and the splits that would change the
// reading: inside a board sent right behind a report, its bits would be taken for Y's digits.
struct Transcript {
    QList<QByteArray> messages;
    QList<qsizetype> badSplits; // offsets in the joined stream
    QByteArray bytes;

    void add(const QByteArray& message) {
        messages << message;
        bytes += message;
    }
    void addBoardBehindReport(const QByteArray& board) {
        for (qsizetype k = 1; k < board.size(); ++k) {
            badSplits << bytes.size() + k;
        }
        add(board);
    }
};

Transcript gameTranscript() {
    Transcript t;
    t.add("Wait");
    t.add("Wait");
    t.add("Ready");
    t.add(Board1);
    const char letters[] = {'N', 'R', 'R', 'Y', 'N'};
    int k = 0;
    for (int Y = 1; Y <= 10; ++Y) {
        for (int X = 1; X <= 10; ++X) {
            t.add(QByteArray::fromStdString(protocol::ShotMessage(letters[k++ % 5], X, Y)));
        }
    }
    t.add("Ready"); // a second Ready asks for the board again
    t.add(Board0);
    t.add("Y 10, 10");
    t.addBoardBehindReport(Board0);
    t.add("R 10, 1");
    t.addBoardBehindReport(Board0);
    t.add("N 1, 1");
    return t;
}

} // namespace

Q_DECLARE_METATYPE(protocol::MessageKind)

class TestDecoder : public QObject {
    Q_OBJECT

private slots:
    // Every kind, split in two at every byte: one message, as sent. A report whose row ends with
    // "1" waits for the byte after it, and is handed on as it is when none comes.
    void splitAtEveryByte_data() {
        QTest::addColumn<QByteArray>("message");
        QTest::addColumn<int>("at");
        QTest::addColumn<bool>("waits");
        struct Case {
            const char* name;
            QByteArray message;
            bool waits;
        };
        const QList<Case> messages = {
            {"Ready", "Ready", false},    {"Wait", "Wait", false},
            {"board1", Board1, false},    {"board0", Board0, false},
            {"miss", "N 3, 7", false},    {"kill at column and row 10", "Y 10, 10", false},
            {"row 10", "R 1, 10", false}, {"column 10, row 1", "N 10, 1", true},
            {"row 1", "Y 1, 1", true},    {"fraction", "R 2.5, 3", false}};
        for (const auto& [name, m, waits] : messages) {
            for (int at = 1; at < m.size(); ++at) {
                QTest::addRow("%s split at %d", name, at) << m << at << waits;
            }
        }
    }
    void splitAtEveryByte() {
        QFETCH(QByteArray, message);
        QFETCH(int, at);
        QFETCH(bool, waits);
        Feeder f;
        QVERIFY(f.feed(message.left(at)).isEmpty());
        QCOMPARE(f.unfinished(), message.left(at));
        const QList<QByteArray> got = f.feed(message.mid(at));
        QCOMPARE(f.decoder.holding(), waits);
        if (waits) {
            QVERIFY(got.isEmpty());
            QCOMPARE(f.flush(), QList<QByteArray>{message});
        } else {
            QCOMPARE(got, QList<QByteArray>{message});
        }
        QVERIFY(!f.decoder.holding());
        QCOMPARE(f.unfinished(), QByteArray());
        QCOMPARE(f.decoder.skipped(), 0u);
        VERIFY_ACCOUNTING(f);
    }

    void oneByteAtATime_data() {
        QTest::addColumn<QByteArray>("message");
        QTest::newRow("Ready") << QByteArray("Ready");
        QTest::newRow("Wait") << QByteArray("Wait");
        QTest::newRow("board") << Board1;
        QTest::newRow("shot") << QByteArray("N 3, 7");
        QTest::newRow("column and row 10") << QByteArray("Y 10, 10");
        QTest::newRow("row 1") << QByteArray("R 10, 1");
    }
    void oneByteAtATime() {
        QFETCH(QByteArray, message);
        Feeder f;
        for (const char c : message) {
            f.feed(QByteArray(1, c));
        }
        f.flush(); // the end of the stream
        QCOMPARE(f.all, QList<QByteArray>{message});
        VERIFY_ACCOUNTING(f);
    }

    // Two sends that TCP joined into one arrival: both, in order, whatever the two kinds.
    void everyPairInOneArrival_data() {
        QTest::addColumn<QByteArray>("first");
        QTest::addColumn<QByteArray>("second");
        const QList<std::pair<const char*, QByteArray>> kinds = {
            {"Ready", "Ready"},    {"Wait", "Wait"},    {"board1", Board1},
            {"board0", Board0},    {"miss", "N 3, 7"},  {"kill", "Y 10, 1"},
            {"hit", "R 10, 10"},   {"lower", "n 1, 1"}, {"fraction", "R 2.5, 3.5"},
            {"no blanks", "R5,6"}, {"neg", "N -1, -1"}, {"no X", "N,4"},
        };
        for (const auto& [a, first] : kinds) {
            for (const auto& [b, second] : kinds) {
                QTest::addRow("%s + %s", a, b) << first << second;
            }
        }
    }
    void everyPairInOneArrival() {
        QFETCH(QByteArray, first);
        QFETCH(QByteArray, second);
        Feeder f;
        const QList<QByteArray> expected{first, second};
        f.feed(first + second);
        f.flush(); // a second ending with "1" waits for a byte that does not come
        QCOMPARE(f.all, expected);
        QCOMPARE(f.decoder.skipped(), 0u);
        QCOMPARE(f.unfinished(), QByteArray());
        VERIFY_ACCOUNTING(f);
    }

    // A whole game, cut into arrivals the way TCP may cut it: the same messages in every case.
    void gameInAnyChunks_data() {
        QTest::addColumn<int>("maxChunk");
        QTest::addColumn<quint32>("seed");
        for (const int maxChunk : {1, 2, 3, 8, 64, 200, 1460, 100000}) {
            for (const quint32 seed : {1u, 2u, 3u}) {
                QTest::addRow("chunks up to %d, seed %u", maxChunk, seed) << maxChunk << seed;
            }
        }
    }
    void gameInAnyChunks() {
        QFETCH(int, maxChunk);
        QFETCH(quint32, seed);
        const Transcript t = gameTranscript();
        QRandomGenerator random(seed);
        Feeder f;
        qsizetype at = 0;
        while (at < t.bytes.size()) {
            qsizetype end = std::min(t.bytes.size(), at + 1 + random.bounded(maxChunk));
            while (t.badSplits.contains(end)) {
                ++end;
            }
            f.feed(t.bytes.mid(at, end - at));
            at = end;
        }
        f.flush(); // the last report ends with "1": no byte follows it
        QCOMPARE(f.all, t.messages);
        QCOMPARE(f.decoder.skipped(), 0u);
        VERIFY_ACCOUNTING(f);
    }

    // Each send in its own arrival: each comes out whole, a report ending with "1" at the next
    // arrival or, for the last, when the wait is over.
    void gameOneMessagePerArrival() {
        const Transcript t = gameTranscript();
        Feeder f;
        for (const QByteArray& m : t.messages) {
            f.feed(m);
        }
        f.flush();
        QCOMPARE(f.all, t.messages);
        QCOMPARE(f.decoder.skipped(), 0u);
        VERIFY_ACCOUNTING(f);
    }

    // An arrival that is one message with junk in it, and nothing kept before it, is read whole,
    // the way it was before the decoder.
    void junkArrivalReadWhole_data() {
        QTest::addColumn<QByteArray>("arrival");
        QTest::addColumn<protocol::MessageKind>("kind");
        auto bad = [](int at, char c) {
            QByteArray b = Board1;
            b[at] = c;
            return b;
        };
        for (const int at : {0, 50, 99}) {
            for (const char c : {'x', '2', 'N', 'R', ' ', '\0'}) {
                QTest::addRow("board with 0x%02x at %d", c, at)
                    << bad(at, c) << protocol::MessageKind::Board;
            }
        }
        QTest::newRow("100 of anything") << QByteArray(100, '?') << protocol::MessageKind::Board;
        QTest::newRow("Ready and 95 of junk")
            << "Ready" + QByteArray(95, '#') << protocol::MessageKind::Board;
        QTest::newRow("ready") << QByteArray("ready") << protocol::MessageKind::Shot;
        QTest::newRow("READY") << QByteArray("READY") << protocol::MessageKind::Shot;
        QTest::newRow("Ready and a blank") << QByteArray("Ready ") << protocol::MessageKind::Shot;
        QTest::newRow("Wait and a full stop") << QByteArray("Wait.") << protocol::MessageKind::Shot;
        QTest::newRow("Ready and CR LF") << QByteArray("Ready\r\n") << protocol::MessageKind::Shot;
        QTest::newRow("report with junk after Y")
            << QByteArray("N 3, 7?") << protocol::MessageKind::Shot;
        QTest::newRow("report with two commas")
            << QByteArray("N 3, 4, 5") << protocol::MessageKind::Shot;
        QTest::newRow("report with junk in X")
            << QByteArray("N 3x9, 4") << protocol::MessageKind::Shot;
    }
    void junkArrivalReadWhole() {
        QFETCH(QByteArray, arrival);
        QFETCH(protocol::MessageKind, kind);
        Feeder f;
        const QList<QByteArray> got = f.feed(arrival);
        QCOMPARE(got, QList<QByteArray>{arrival});
        QCOMPARE(protocol::classify(view(got.front())), kind);
        QCOMPARE(f.decoder.skipped(), 0u);
        VERIFY_ACCOUNTING(f);
    }

    void junkShotReportsReadAsBefore() {
        Feeder f;
        const QList<QByteArray> got = f.feed("Wait.");
        QCOMPARE(got.size(), 1);
        const protocol::ShotReport report = protocol::readShotReport(view(got.front()));
        QCOMPARE(report.letter, 'W');
        QVERIFY(!report.readable);
    }

    // Reports as a peer might write them, each its own arrival: handed on whole and read.
    void reportsInAnArrival_data() {
        QTest::addColumn<QByteArray>("arrival");
        QTest::addColumn<char>("letter");
        QTest::addColumn<double>("X");
        QTest::addColumn<double>("Y");
        QTest::newRow("without blanks") << QByteArray("R5,6") << 'R' << 5.0 << 6.0;
        QTest::newRow("lower-case letter") << QByteArray("y 2, 9") << 'y' << 2.0 << 9.0;
        QTest::newRow("leading zeros") << QByteArray("N 007, 0010") << 'N' << 7.0 << 10.0;
        QTest::newRow("20 digits") << QByteArray("N 12345678901234567890, 12345678901234567890")
                                   << 'N' << 12345678901234567890.0 << 12345678901234567890.0;
        QTest::newRow("no X") << QByteArray("N,4") << 'N' << 0.0 << 4.0;
        QTest::newRow("fractional") << QByteArray("R 2.5, 3") << 'R' << 2.5 << 3.0;
        QTest::newRow("tab and line feed in X") << QByteArray("R\t1\n0, 3") << 'R' << 10.0 << 3.0;
        QTest::newRow("blanks after Y") << QByteArray("N 3, 7  ") << 'N' << 3.0 << 7.0;
        QTest::newRow("long but under 100")
            << "N" + QByteArray(90, ' ') + "3, 7" << 'N' << 3.0 << 7.0;
    }
    void reportsInAnArrival() {
        QFETCH(QByteArray, arrival);
        QFETCH(char, letter);
        QFETCH(double, X);
        QFETCH(double, Y);
        Feeder f;
        const QList<QByteArray> got = f.feed(arrival);
        QCOMPARE(got, QList<QByteArray>{arrival});
        const protocol::ShotReport report = protocol::readShotReport(view(got.front()));
        QVERIFY(report.readable);
        QCOMPARE(report.letter, letter);
        QCOMPARE(report.X, X);
        QCOMPARE(report.Y, Y);
        VERIFY_ACCOUNTING(f);
    }

    // A report has no end mark, and row 10 may be cut before its "0": a report ending with "1"
    // waits for the next byte. An empty arrival in the list stands for the wait running out.
    void reportEndingWithOne_data() {
        QTest::addColumn<QList<QByteArray>>("arrivals");
        QTest::addColumn<QList<QByteArray>>("messages");
        QTest::addColumn<QByteArray>("tail");
        QTest::addColumn<bool>("holding");
        QTest::addColumn<int>("skipped");
        using L = QList<QByteArray>;
        const QByteArray noByte;
        QTest::newRow("row 10 split before its 0")
            << L{"Y 4, 1", "0"} << L{"Y 4, 10"} << QByteArray() << false << 0;
        QTest::newRow("row 10 split before its 0, more behind")
            << L{"Y 4, 1", "0Wait"} << L{"Y 4, 10", "Wait"} << QByteArray() << false << 0;
        QTest::newRow("no byte comes: row 1")
            << L{"Y 4, 1", noByte} << L{"Y 4, 1"} << QByteArray() << false << 0;
        QTest::newRow("row 1, then a late 0 starts a board")
            << L{"Y 4, 1", noByte, "0"} << L{"Y 4, 1"} << QByteArray("0") << false << 0;
        QTest::newRow("still waiting") << L{"Y 4, 1"} << L{} << QByteArray("Y 4, 1") << true << 0;
        QTest::newRow("held, then a word")
            << L{"Y 4, 1", "Wait"} << L{"Y 4, 1", "Wait"} << QByteArray() << false << 0;
        QTest::newRow("held, then a report")
            << L{"R 10, 1", "N 10, 10"} << L{"R 10, 1", "N 10, 10"} << QByteArray() << false << 0;
        QTest::newRow("held, then a board starting with 0")
            << L{"R 10, 1", Board0} << L{"R 10, 1", Board0} << QByteArray() << false << 0;
        QTest::newRow("held, then a board starting with 1")
            << L{"R 10, 1", Board1} << L{"R 10, 1", Board1} << QByteArray() << false << 0;
        QTest::newRow("held, then junk")
            << L{"N 3, 1", "#Ready"} << L{"N 3, 1", "Ready"} << QByteArray() << false << 1;
        QTest::newRow("held, then an arrival read whole")
            << L{"N 3, 1", "Wait."} << L{"N 3, 1", "Wait."} << QByteArray() << false << 0;
        QTest::newRow("held, then a blank")
            << L{"N 3, 1", " "} << L{"N 3, 1 "} << QByteArray() << false << 0;
        QTest::newRow("held, then another 1: held again")
            << L{"N 3, 1", "1"} << L{} << QByteArray("N 3, 11") << true << 0;
        QTest::newRow("the last of an arrival's reports")
            << L{"N 3, 7R 2, 1"} << L{"N 3, 7"} << QByteArray("R 2, 1") << true << 0;
        QTest::newRow("an empty arrival brings no byte")
            << L{"R 2, 1", QByteArray(""), "0"} << L{"R 2, 10"} << QByteArray() << false << 0;
        // No other message waits.
        QTest::newRow("row 2") << L{"N 3, 2"} << L{"N 3, 2"} << QByteArray() << false << 0;
        QTest::newRow("blank after the 1")
            << L{"N 3, 1 "} << L{"N 3, 1 "} << QByteArray() << false << 0;
        QTest::newRow("junk read whole")
            << L{"N 3x9, 1"} << L{"N 3x9, 1"} << QByteArray() << false << 0;
        const QByteArray longest = "N" + QByteArray(94, ' ') + "3, 1"; // 99 bytes: cannot grow
        QTest::newRow("the longest report")
            << L{longest} << L{longest} << QByteArray() << false << 0;
    }
    void reportEndingWithOne() {
        QFETCH(QList<QByteArray>, arrivals);
        QFETCH(QList<QByteArray>, messages);
        QFETCH(QByteArray, tail);
        QFETCH(bool, holding);
        QFETCH(int, skipped);
        Feeder f;
        for (const QByteArray& a : arrivals) {
            if (a.isNull()) {
                f.flush();
            } else {
                f.feed(a);
            }
        }
        QCOMPARE(f.all, messages);
        QCOMPARE(f.unfinished(), tail);
        QCOMPARE(f.decoder.holding(), holding);
        QCOMPARE(f.decoder.skipped(), quint64(skipped));
        VERIFY_ACCOUNTING(f);
    }

    // Before its Y has a digit a report is kept, since the rest may come in the next arrival.
    void reportWithoutYIsKept_data() {
        QTest::addColumn<QByteArray>("start");
        QTest::newRow("letter") << QByteArray("N");
        QTest::newRow("no comma yet") << QByteArray("N 3 7");
        QTest::newRow("comma") << QByteArray("N 3,");
        QTest::newRow("sign of Y") << QByteArray("N 3, -");
    }
    void reportWithoutYIsKept() {
        QFETCH(QByteArray, start);
        Feeder f;
        QVERIFY(f.feed(start).isEmpty());
        QCOMPARE(f.unfinished(), start);
        // The next message cannot continue it: the kept bytes are skipped and it is read alone.
        QCOMPARE(f.feed("Wait."), QList<QByteArray>{"Wait."});
        QCOMPARE(f.decoder.skipped(), quint64(start.size()));
        VERIFY_ACCOUNTING(f);
    }

    void cutInsideOneArrival_data() {
        QTest::addColumn<QByteArray>("arrival");
        QTest::addColumn<QList<QByteArray>>("messages");
        QTest::addColumn<QByteArray>("tail");
        QTest::addColumn<int>("skipped");
        using L = QList<QByteArray>;
        QTest::newRow("1 then 0 is 10")
            << QByteArray("R 10, 10Wait") << L{"R 10, 10", "Wait"} << QByteArray() << 0;
        QTest::newRow("two messages making 100 bytes")
            << QByteArray("Ready").repeated(20) << L(20, "Ready") << QByteArray() << 0;
        QTest::newRow("Ready and the start of a board")
            << "Ready" + Board1.left(95) << L{"Ready"} << Board1.left(95) << 0;
        QTest::newRow("report, two boards, report")
            << "Y 10, 1" + Board0 + Board1 + "N 1, 2" << L{"Y 10, 1", Board0, Board1, "N 1, 2"}
            << QByteArray() << 0;
        // Behind a Y the bits of a board cannot be told from digits until the whole board is
        // there, and a report may not wait for it.
        QTest::newRow("report and part of a board: the bits are Y's")
            << "N 3, 1" + Board0.left(40) << L{"N 3, 1" + Board0.left(40)} << QByteArray() << 0;
        QTest::newRow("a letter after Y may start the next report")
            << QByteArray("N 3, 7x") << L{"N 3, 7"} << QByteArray("x") << 0;
        QTest::newRow("blanks after Y go with the report")
            << QByteArray("N 3, 7  Ready") << L{"N 3, 7  ", "Ready"} << QByteArray() << 0;
        QTest::newRow("a repeated first byte is skipped")
            << QByteArray("RReadyWWait") << L{"Ready", "Wait"} << QByteArray() << 2;
        QTest::newRow("broken word, then a word")
            << QByteArray("ReaReadyWaiWait") << L{"Ready", "Wait"} << QByteArray() << 6;
        QTest::newRow("junk before a report")
            << QByteArray(" \r\n#N 3, 7") << L{"N 3, 7"} << QByteArray() << 4;
        QTest::newRow("junk with no letter is skipped, not read")
            << QByteArray("#$%^&*") << L{} << QByteArray() << 6;
        QTest::newRow("board broken, then a board")
            << Board1.left(30) + "x" + Board0 << L{Board0} << QByteArray() << 31;
        QTest::newRow("long arrival with junk between messages")
            << "Ready " + Board1 + " N 3, 7" << L{"Ready", Board1, "N 3, 7"} << QByteArray() << 2;
        QTest::newRow("report longer than 99 bytes is dropped")
            << "N" + QByteArray(120, ' ') + ", 7" << L{} << QByteArray() << 124;
    }
    void cutInsideOneArrival() {
        QFETCH(QByteArray, arrival);
        QFETCH(QList<QByteArray>, messages);
        QFETCH(QByteArray, tail);
        QFETCH(int, skipped);
        Feeder f;
        QCOMPARE(f.feed(arrival), messages);
        QCOMPARE(f.unfinished(), tail);
        QCOMPARE(f.decoder.skipped(), quint64(skipped));
        VERIFY_ACCOUNTING(f);
    }

    void reassembly_data() {
        QTest::addColumn<QList<QByteArray>>("arrivals");
        QTest::addColumn<QList<QByteArray>>("messages");
        using L = QList<QByteArray>;
        QTest::newRow("Rea + dy") << L{"Rea", "dy"} << L{"Ready"};
        QTest::newRow("board in three segments")
            << L{Board1.left(10), Board1.mid(10, 80), Board1.mid(90)} << L{Board1};
        QTest::newRow("report, board split, report")
            << L{"N 3, 7", Board1.left(40), Board1.mid(40) + "R 1, 2"}
            << L{"N 3, 7", Board1, "R 1, 2"};
        QTest::newRow("dy + Rea: junk read whole, then a kept start") << L{"dy", "Rea"} << L{"dy"};
        QTest::newRow("held start broken by the next arrival") << L{"Rea", "Wait"} << L{"Wait"};
        QTest::newRow("a kept report at its length limit cannot grow")
            << L{"N" + QByteArray(98, ' '), ", 7", "Wait"} << L{"Wait"};
        QTest::newRow("kept board broken, the arrival read alone")
            << L{Board1.left(60), "Ready "} << L{"Ready "};
    }
    void reassembly() {
        QFETCH(QList<QByteArray>, arrivals);
        QFETCH(QList<QByteArray>, messages);
        Feeder f;
        for (const QByteArray& a : arrivals) {
            f.feed(a);
        }
        QCOMPARE(f.all, messages);
        VERIFY_ACCOUNTING(f);
    }

    // Whatever the peer sends, the decoder holds at most MaxUnfinished bytes and loses count of
    // none; bytes that can start no message never make one.
    void megabyteOfGarbage_data() {
        QTest::addColumn<bool>("starters");
        QTest::addColumn<int>("chunk");
        // Not 100: an arrival of exactly 100 bytes is a board whatever it holds.
        for (const int chunk : {1, 7, 99, 1460, 1 << 20}) {
            QTest::addRow("no byte that starts a message, chunks of %d", chunk) << false << chunk;
            QTest::addRow("any byte, chunks of %d", chunk) << true << chunk;
        }
    }
    void megabyteOfGarbage() {
        QFETCH(bool, starters);
        QFETCH(int, chunk);
        QRandomGenerator random(7);
        QByteArray garbage(1 << 20, '\0');
        for (char& c : garbage) {
            do {
                c = char(random.bounded(256));
            } while (!starters &&
                     (std::isalpha(static_cast<unsigned char>(c)) || c == '0' || c == '1'));
        }
        Feeder f;
        for (qsizetype at = 0; at < garbage.size(); at += chunk) {
            f.feed(garbage.mid(at, chunk));
        }
        VERIFY_ACCOUNTING(f);
        if (!starters) {
            QVERIFY(f.all.isEmpty());
            QCOMPARE(f.decoder.skipped(), quint64(garbage.size()));
        }
        // Whatever the garbage left begun, the next real message is read.
        f.feed("Ready");
        QCOMPARE(f.all.back(), QByteArray("Ready"));
        VERIFY_ACCOUNTING(f);
    }

    // Garbage made of pieces of messages, the worst case for a decoder that looks back.
    void fragmentsOfMessages() {
        const QList<QByteArray> pieces = {"Rea", "Wai", "N 3", "N 3,", Board1.left(99), "R", "W",
                                          "0",   "N",   ",",   " "};
        QRandomGenerator random(11);
        QByteArray stream;
        while (stream.size() < 200000) {
            stream += pieces[random.bounded(int(pieces.size()))];
        }
        Feeder f;
        for (qsizetype at = 0; at < stream.size(); at += 1460) {
            f.feed(stream.mid(at, 1460));
        }
        VERIFY_ACCOUNTING(f);
    }

    void emptyArrivalChangesNothing() {
        Feeder f;
        f.feed("Rea");
        QVERIFY(f.feed(QByteArray()).isEmpty());
        QCOMPARE(f.unfinished(), QByteArray("Rea"));
        QCOMPARE(f.feed("dy"), QList<QByteArray>{"Ready"});
        VERIFY_ACCOUNTING(f);
    }
};

QTEST_GUILESS_MAIN(TestDecoder)
#include "tst_decoder.moc"
