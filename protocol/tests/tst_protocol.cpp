// Composing, telling apart and reading the four messages, each one whole.
#include "protocol/messages.h"

#include <QTest>

#include <algorithm>
#include <cfloat>

namespace {

// Keeps the byte count, so a NUL inside the text stays part of it. The view owns nothing: the
// QByteArray must outlive it, as the tests' fetched locals do.
std::string_view view(const QByteArray& bytes) {
    return {bytes.constData(), static_cast<std::size_t>(bytes.size())};
}

} // namespace

// Lets addColumn and QFETCH carry a MessageKind in a data table. The macro has to stand outside
// every namespace and before the first use of the type as a column.
Q_DECLARE_METATYPE(protocol::MessageKind)

class TestProtocol : public QObject {
    Q_OBJECT

private slots:
    // The board text: one character per cell, rows from the top, '1' only for a cell holding 1.
    void boardMessageLaysOutRowsFromTheTop() {
        game::Grid fleet;
        for (int X = 1; X <= 4; ++X) {
            fleet(X, 1) = 1;
        }
        fleet(3, 2) = 1;
        fleet(10, 10) = 1;
        fleet(5, 5) = 2; // only 1 is a ship cell
        // A negative value and a value above 1 must both come out as '0'; the two counts at the
        // end would catch either of them being written as a ship.
        fleet(6, 6) = -1;
        const std::string text = protocol::BoardMessage(fleet);
        QCOMPARE(text.size(), protocol::BoardLength);
        QCOMPARE(text.substr(0, 10), std::string("1111000000"));
        QCOMPARE(text[12], '1'); // column 3 of row 2 is the thirteenth character
        // Cell (10, 10) is character 9 * 10 + 9 = 99, the last one.
        QCOMPARE(text[99], '1');
        // Four cells of row 1, then (3, 2) and (10, 10), make six; the other 94 include the cells
        // holding 2 and -1.
        QCOMPARE(std::count(text.begin(), text.end(), '1'), 6);
        QCOMPARE(std::count(text.begin(), text.end(), '0'), 94);
    }

    void boardRoundTrip() {
        game::Grid fleet;
        // Steps of 7 set cells 0, 7, 14 up to 98, which touches every row and every column. The
        // pattern is not symmetric: cell 14 is set and its mirror, cell 41, is not, so swapped
        // rows and columns would show.
        for (int k = 0; k < 100; k += 7) {
            fleet.cells[static_cast<std::size_t>(k)] = 1;
        }
        // The round trip is exact only because the cells hold nothing but 0 and 1; the board text
        // has no way to carry another value.
        QCOMPARE(protocol::readBoard(protocol::BoardMessage(fleet)), fleet.cells);
    }

    // A digit gives its own value and anything else 0; character k is cell (k mod 10 + 1, k div 10
    // + 1).
    void readBoardTakesEachCharactersValue() {
        std::string text(100, '0');
        text[0] = '1';
        // Character 12 is column 12 mod 10 + 1 = 3 of row 12 div 10 + 1 = 2. A 7 rather than a 1
        // shows that the digit's value is kept, not just whether a ship is there.
        text[12] = '7';
        text[50] = 'x';
        text[98] = ' ';
        text[99] = '9';
        const auto cells = protocol::readBoard(text);
        game::Grid grid;
        // The cells go back into a Grid so that the checks can name them by column and row instead
        // of by index.
        grid.cells = cells;
        QCOMPARE(grid(1, 1), std::int16_t{1});
        QCOMPARE(grid(3, 2), std::int16_t{7});
        QCOMPARE(grid(1, 6), std::int16_t{0});
        QCOMPARE(grid(9, 10), std::int16_t{0});
        QCOMPARE(grid(10, 10), std::int16_t{9});
    }

    void shotMessage_data() {
        QTest::addColumn<char>("letter");
        QTest::addColumn<int>("X");
        QTest::addColumn<int>("Y");
        QTest::addColumn<QByteArray>("text");
        QTest::newRow("miss at 3, 7") << 'N' << 3 << 7 << QByteArray("N 3, 7");
        QTest::newRow("miss at 1, 1: six characters") << 'N' << 1 << 1 << QByteArray("N 1, 1");
        QTest::newRow("kill at 10, 1: seven") << 'Y' << 10 << 1 << QByteArray("Y 10, 1");
        QTest::newRow("kill at 10, 10: eight") << 'Y' << 10 << 10 << QByteArray("Y 10, 10");
        QTest::newRow("hit at 1, 10") << 'R' << 1 << 10 << QByteArray("R 1, 10");
        // The character after the letter is the sign position of X: a blank for 3, the minus for
        // -3, so the length stays six.
        QTest::newRow("negative takes the sign position") << 'N' << -3 << 0 << QByteArray("N-3, 0");
    }
    void shotMessage() {
        QFETCH(char, letter);
        QFETCH(int, X);
        QFETCH(int, Y);
        QFETCH(QByteArray, text);
        QCOMPARE(protocol::ShotMessage(letter, X, Y), text.toStdString());
    }

    // Whatever the client writes, the other side reads back as the same letter and cell.
    void everyShotReadsBack() {
        for (const char letter : {'N', 'R', 'Y'}) {
            for (int X = 1; X <= 10; ++X) {
                for (int Y = 1; Y <= 10; ++Y) {
                    const std::string text = protocol::ShotMessage(letter, X, Y);
                    // The reports here are six to eight characters long, so none can be taken for
                    // a 100-character board.
                    QCOMPARE(protocol::classify(text), protocol::MessageKind::Shot);
                    const protocol::ShotReport report = protocol::readShotReport(text);
                    QVERIFY(report.readable);
                    QCOMPARE(report.letter, letter);
                    // The report holds doubles and QCOMPARE wants the same type on both sides,
                    // hence the conversion.
                    QCOMPARE(report.X, double(X));
                    QCOMPARE(report.Y, double(Y));
                }
            }
        }
    }

    void classify_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<protocol::MessageKind>("kind");
        QTest::newRow("Ready") << QByteArray("Ready") << protocol::MessageKind::Ready;
        QTest::newRow("Wait") << QByteArray("Wait") << protocol::MessageKind::Wait;
        QTest::newRow("board") << QByteArray(100, '1') << protocol::MessageKind::Board;
        // Length alone makes a board; the content is not looked at. The next two rows pin the
        // limit from both sides, as 99 and 101 characters are no board.
        QTest::newRow("100 characters of anything")
            << QByteArray(100, 'R') << protocol::MessageKind::Board;
        QTest::newRow("99 characters") << QByteArray(99, '0') << protocol::MessageKind::Shot;
        QTest::newRow("101 characters") << QByteArray(101, '0') << protocol::MessageKind::Shot;
        QTest::newRow("lower case ready") << QByteArray("ready") << protocol::MessageKind::Shot;
        QTest::newRow("upper case READY") << QByteArray("READY") << protocol::MessageKind::Shot;
        QTest::newRow("Ready and a blank") << QByteArray("Ready ") << protocol::MessageKind::Shot;
        QTest::newRow("a blank and Ready") << QByteArray(" Ready") << protocol::MessageKind::Shot;
        QTest::newRow("Wait and a full stop") << QByteArray("Wait.") << protocol::MessageKind::Shot;
        // The explicit length 6 keeps the NUL in the array; without it the text would end at the
        // NUL and be plain "Ready".
        QTest::newRow("Ready and a NUL") << QByteArray("Ready\0", 6) << protocol::MessageKind::Shot;
        QTest::newRow("shot report") << QByteArray("N 3, 7") << protocol::MessageKind::Shot;
        // Shot is what remains when nothing else matches, so it does not promise a usable report.
        // That is for readShotReport to tell through its readable flag.
        QTest::newRow("empty") << QByteArray() << protocol::MessageKind::Shot;
    }
    void classify() {
        QFETCH(QByteArray, text);
        QFETCH(protocol::MessageKind, kind);
        QCOMPARE(protocol::classify(view(text)), kind);
    }

    // The two coordinates follow different rules. X takes whatever number it can from the text
    // before the first comma and falls back to 0, never spoiling the report. Y must be one whole
    // number with at most blanks around it, otherwise the report is unreadable.
    void readShotReport_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<char>("letter");
        QTest::addColumn<bool>("readable");
        QTest::addColumn<double>("X");
        QTest::addColumn<double>("Y");
        const double big = 12345678901234567890.0;
        QTest::newRow("as written") << QByteArray("R 5, 6") << 'R' << true << 5.0 << 6.0;
        QTest::newRow("without blanks") << QByteArray("R5,6") << 'R' << true << 5.0 << 6.0;
        QTest::newRow("lower-case letter") << QByteArray("n 3, 7") << 'n' << true << 3.0 << 7.0;
        QTest::newRow("any first byte is the letter")
            << QByteArray("7 3, 7") << '7' << true << 3.0 << 7.0;
        QTest::newRow("leading zeros") << QByteArray("N 003, 007") << 'N' << true << 3.0 << 7.0;
        // The value lies beyond a signed 64-bit integer, so coordinates cannot be read through
        // one.
        QTest::newRow("20-digit coordinates")
            << QByteArray("Y 12345678901234567890, 12345678901234567890") << 'Y' << true << big
            << big;
        QTest::newRow("no X number gives 0") << QByteArray("N,4") << 'N' << true << 0.0 << 4.0;
        QTest::newRow("X text of junk gives 0")
            << QByteArray("N abc, 4") << 'N' << true << 0.0 << 4.0;
        QTest::newRow("X stops at the first byte that cannot continue it")
            << QByteArray("N 3x9, 4") << 'N' << true << 3.0 << 4.0;
        QTest::newRow("X stops at a second point")
            << QByteArray("N 1.5.7, 4") << 'N' << true << 1.5 << 4.0;
        QTest::newRow("X stops at a sign after digits")
            << QByteArray("N 3-4, 4") << 'N' << true << 3.0 << 4.0;
        // Blanks, tabs and line feeds are skipped even between digits, so the 1 and the 2 join to
        // 12.
        QTest::newRow("blanks, tabs and line feeds anywhere in X")
            << QByteArray("N \t1\n 2 , 3") << 'N' << true << 12.0 << 3.0;
        QTest::newRow("fractional") << QByteArray("R 2.5, 3") << 'R' << true << 2.5 << 3.0;
        QTest::newRow("fractional Y") << QByteArray("R 2, 3.25") << 'R' << true << 2.0 << 3.25;
        QTest::newRow("point without fraction digits")
            << QByteArray("R 2., 3.") << 'R' << true << 2.0 << 3.0;
        QTest::newRow("point without integer digits")
            << QByteArray("R .5, .5") << 'R' << true << 0.5 << 0.5;
        QTest::newRow("signs") << QByteArray("N -3, -4") << 'N' << true << -3.0 << -4.0;
        QTest::newRow("plus signs") << QByteArray("N +3, +4") << 'N' << true << 3.0 << 4.0;
        QTest::newRow("sign alone in X gives 0")
            << QByteArray("N -, 4") << 'N' << true << 0.0 << 4.0;
        QTest::newRow("blanks around Y") << QByteArray("N 3,   7   ") << 'N' << true << 3.0 << 7.0;
        QTest::newRow("no exponent: X stops at it")
            << QByteArray("N 1e3, 4") << 'N' << true << 1.0 << 4.0;
        // Everything after the first comma is Y, here " 4, 5", which is not a number. X has been
        // read by then and stays 3.
        QTest::newRow("only the first comma splits")
            << QByteArray("N 3, 4, 5") << 'N' << false << 3.0 << 0.0;
        // Without a comma X is not read either: it stays 0 although a 3 is there.
        QTest::newRow("no comma") << QByteArray("N 3 7") << 'N' << false << 0.0 << 0.0;
        QTest::newRow("one character") << QByteArray("N") << 'N' << false << 0.0 << 0.0;
        QTest::newRow("Ready and a blank") << QByteArray("Ready ") << 'R' << false << 0.0 << 0.0;
        QTest::newRow("empty Y") << QByteArray("N 3,") << 'N' << false << 3.0 << 0.0;
        QTest::newRow("blank Y") << QByteArray("N 3,  ") << 'N' << false << 3.0 << 0.0;
        QTest::newRow("junk after Y") << QByteArray("N 3, 7x") << 'N' << false << 3.0 << 0.0;
        QTest::newRow("blank inside Y") << QByteArray("N 3, 1 0") << 'N' << false << 3.0 << 0.0;
        QTest::newRow("blank after the sign of Y")
            << QByteArray("N 3, - 4") << 'N' << false << 3.0 << 0.0;
        // A tab is skipped in X but makes Y unreadable; only blanks may surround Y.
        QTest::newRow("tab before Y") << QByteArray("N 3,\t4") << 'N' << false << 3.0 << 0.0;
        QTest::newRow("sign alone as Y") << QByteArray("N 3, -") << 'N' << false << 3.0 << 0.0;
        QTest::newRow("point alone as Y") << QByteArray("N 3, .") << 'N' << false << 3.0 << 0.0;
        QTest::newRow("two points in Y") << QByteArray("N 3, 1.2.3") << 'N' << false << 3.0 << 0.0;
        QTest::newRow("exponent in Y") << QByteArray("N 3, 1e3") << 'N' << false << 3.0 << 0.0;
        QTest::newRow("inf is no number") << QByteArray("N inf, inf") << 'N' << false << 0.0 << 0.0;
    }
    void readShotReport() {
        QFETCH(QByteArray, text);
        QFETCH(char, letter);
        QFETCH(bool, readable);
        QFETCH(double, X);
        QFETCH(double, Y);
        const protocol::ShotReport report = protocol::readShotReport(view(text));
        QCOMPARE(report.letter, letter);
        QCOMPARE(report.readable, readable);
        QCOMPARE(report.X, X);
        // For an unreadable report the Y column is only a filler and goes unchecked, while the
        // letter and X are compared in every row.
        if (readable) {
            QCOMPARE(report.Y, Y);
        }
    }

    // A coordinate beyond single precision saturates, so the window's float ShotPos can hold
    // every reading; one below it reads as 0. Neither may overflow on the way.
    void hugeCoordinatesSaturate_data() {
        QTest::addColumn<QByteArray>("number");
        QTest::addColumn<double>("value");
        QTest::newRow("40 digits") << QByteArray(40, '9') << double(FLT_MAX);
        // Adding up 400 digits in a double would reach infinity, as its range ends near 1.8e308;
        // the result must still be the largest float.
        QTest::newRow("400 digits, beyond double") << QByteArray(400, '7') << double(FLT_MAX);
        QTest::newRow("negative 400 digits") << "-" + QByteArray(400, '7') << -double(FLT_MAX);
        // The 1 stands at the 401st decimal place, below the smallest double, so the reading is
        // exactly 0.
        QTest::newRow("tiny") << "0." + QByteArray(400, '0') + "1" << 0.0;
        // Leading zeros must not count towards the size: 401 digits, yet the value is 6.
        QTest::newRow("zeros then a digit") << QByteArray(400, '0') + "6" << 6.0;
        // A 3 and 38 zeros is 3e38, under the float limit of about 3.4e38, so it must come through
        // without saturating.
        QTest::newRow("just inside single precision") << "3" + QByteArray(38, '0') << 3e38;
    }
    void hugeCoordinatesSaturate() {
        QFETCH(QByteArray, number);
        QFETCH(double, value);
        // The same number stands in both places, so the separate readings of X and Y are each put
        // to the test.
        const QByteArray text = "R " + number + ", " + number;
        const protocol::ShotReport report = protocol::readShotReport(view(text));
        QVERIFY(report.readable);
        QCOMPARE(report.X, value);
        QCOMPARE(report.Y, value);
        // Converting a double outside the float range is undefined in C++; the saturated reading
        // has to survive the cast with the expected value.
        QCOMPARE(double(static_cast<float>(report.X)), double(static_cast<float>(value)));
    }
};

// Runs the tests without a GUI application, so no display is needed. The moc include has to follow
// because the Q_OBJECT class is declared in a .cpp file.
QTEST_GUILESS_MAIN(TestProtocol)
#include "tst_protocol.moc"
