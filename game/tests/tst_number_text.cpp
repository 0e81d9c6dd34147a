// The number text of shot messages and of the win text: one sign position, then the digits.
#include "game/numbertext.h"

#include <QTest>

#include <limits>
#include <string>

class TestNumberText : public QObject {
    Q_OBJECT

private slots:
    void numberText_data();
    void numberText();
};

void TestNumberText::numberText_data() {
    QTest::addColumn<long long>("n");
    QTest::addColumn<QString>("expected");

    QTest::newRow("zero has a blank sign") << 0LL << " 0";
    QTest::newRow("one digit") << 7LL << " 7";
    QTest::newRow("ten, no leading zero") << 10LL << " 10";
    QTest::newRow("twenty shots") << 20LL << " 20";
    QTest::newRow("hundred, the most shots") << 100LL << " 100";
    QTest::newRow("negative") << -5LL << "-5";
    QTest::newRow("minus ten") << -10LL << "-10";
    QTest::newRow("16-bit maximum") << 32767LL << " 32767";
    QTest::newRow("16-bit minimum") << -32768LL << "-32768";
    QTest::newRow("largest") << std::numeric_limits<long long>::max() << " 9223372036854775807";
    QTest::newRow("smallest, no overflow")
        << std::numeric_limits<long long>::min() << "-9223372036854775808";
}

void TestNumberText::numberText() {
    QFETCH(long long, n);
    QFETCH(QString, expected);
    QCOMPARE(game::NumberText(n), expected.toStdString());
}

QTEST_GUILESS_MAIN(TestNumberText)
#include "tst_number_text.moc"
