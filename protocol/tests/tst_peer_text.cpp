// A peer's text on one line and in its own direction: the hostile names a host on the LAN could
// announce, each against what the list must show of it.
#include "protocol/peer_text.h"

#include <QTest>

#include <string>

class TestPeerText : public QObject {
    Q_OBJECT

private slots:
    // Qt Test pairs each slot with the one named after it plus _data and runs it once per row, so
    // the two names must change together.
    void cleaned_data();
    void cleaned();
    void isolated_data();
    void isolated();
};

void TestPeerText::cleaned_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>("shown");

    // The texts arrive as C strings and end at their first NUL, so a row with a NUL inside can't
    // go through this helper.
    const auto row = [](const char* name, const char* text, const char* shown) {
        QTest::newRow(name) << QByteArray(text) << QByteArray(shown);
    };
    row("plain", "Вельтарин: Саша на kitchen-pc", "Вельтарин: Саша на kitchen-pc");
    row("empty", "", "");
    row("line feed faking a second host", "Саша\n10.0.0.66 — Петя", "Саша 10.0.0.66 — Петя");
    row("carriage return", "a\rb", "a b");
    // Each control character becomes its own space and runs are not collapsed, hence two spaces
    // here.
    row("CR LF is two breaks", "a\r\nb", "a  b");
    row("next line U+0085", "a\u0085b", "a b");
    row("line separator U+2028", "a\u2028b", "a b");
    row("paragraph separator U+2029", "a\u2029b", "a b");
    row("tab, vertical tab, form feed", "a\tb\vc\fd", "a b c d");
    // The length 8 counts a, NUL, b, escape, [, 2, J and c; without it the text would stop after
    // the a.
    QTest::newRow("NUL and escape") << QByteArray("a\0b\x1b[2Jc", 8) << QByteArray("a b [2Jc");
    // The literal is split because \x takes every hex digit after it and would swallow the b.
    row("DEL and C1 CSI",
        "a\x7f"
        "b\u009bc",
        "a b c");
    // Direction controls vanish without a space; the one left here was in the text.
    row("right-to-left override", "Саша\u202E (идет игра)", "Саша (идет игра)");
    row("every embedding and override", "\u202Aa\u202Bb\u202Cc\u202Dd\u202Ee", "abcde");
    row("isolates that would unbalance ours", "\u2066a\u2067b\u2068c\u2069d", "abcd");
    row("marks stay: they act inside the isolate", "a\u200Fb\u200Ec", "a\u200Fb\u200Ec");
    row("right-to-left letters stay", "שלום", "שלום");
    row("four-byte character", "a\U0001F6A2b", "a\U0001F6A2b");
    row("stray continuation byte", "a\x80z", "a\uFFFDz");
    // E2 80 is a valid start, so the pair gives one U+FFFD. In the overlong rows below no byte
    // begins a valid sequence, so each gets its own.
    row("lead byte cut off at the end", "ab\xE2\x80", "ab\uFFFD");
    row("lead byte before ASCII", "a\xD0z", "a\uFFFDz");
    row("overlong slash", "a\xC0\xAFz", "a\uFFFD\uFFFDz");
    row("overlong three-byte", "a\xE0\x80\xAFz", "a\uFFFD\uFFFD\uFFFDz");
    row("surrogate", "a\xED\xA0\x80z", "a\uFFFD\uFFFD\uFFFDz");
    row("above U+10FFFF", "a\xF4\x90\x80\x80z", "a\uFFFD\uFFFD\uFFFD\uFFFDz");
    // E0 80 AE gives three U+FFFD, while the well-formed U+202E after it is dropped.
    row("override spelt overlong is not undone", "a\xE0\x80\xAE\xE2\x80\xAEz",
        "a\uFFFD\uFFFD\uFFFDz");
}

void TestPeerText::cleaned() {
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, shown);
    // The explicit size carries a NUL through to the function.
    const std::string result =
        protocol::cleanPeerText(std::string_view(text.constData(), std::size_t(text.size())));
    QCOMPARE(QByteArray::fromStdString(result), shown);
}

void TestPeerText::isolated_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>("shown");
    QTest::newRow("plain") << QByteArray("Саша") << QByteArray("\u2068Саша\u2069");
    // Even an empty text gets both the opener and the closer.
    QTest::newRow("empty") << QByteArray("") << QByteArray("\u2068\u2069");
    // A name's own isolate closer would end ours early and leave its override over the row.
    QTest::newRow("closer and override inside")
        << QByteArray("a\u2069\u202Eb\nc") << QByteArray("\u2068ab c\u2069");
}

void TestPeerText::isolated() {
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, shown);
    const std::string result =
        protocol::isolatedPeerText(std::string_view(text.constData(), std::size_t(text.size())));
    QCOMPARE(QByteArray::fromStdString(result), shown);
}

// Runs without a GUI application, so no display is needed.
QTEST_GUILESS_MAIN(TestPeerText)
#include "tst_peer_text.moc"
