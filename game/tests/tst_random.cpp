// The two steps of every random draw: splitmix64 against its published outputs, and "a number
// below n" mapping words to values and redrawing exactly the words that would favour some values.
#include "game/random.h"

#include <QTest>

#include <cstdint>
#include <vector>

class TestRandom : public QObject {
    Q_OBJECT

private slots:
    void splitmix64FromZero();
    void below_data();
    void below();
};

void TestRandom::splitmix64FromZero() {
    // The first outputs of the reference implementation seeded with 0.
    std::uint64_t state = 0;
    QCOMPARE(game::splitmix64(state), 0xE220A8397B1DCDAFULL);
    QCOMPARE(game::splitmix64(state), 0x6E789E6AA1B965F4ULL);
    QCOMPARE(game::splitmix64(state), 0x06C45D188009454FULL);
    QCOMPARE(state, 3 * 0x9E3779B97F4A7C15ULL);
}

void TestRandom::below_data() {
    QTest::addColumn<quint32>("n");
    QTest::addColumn<std::vector<std::uint32_t>>("words");
    QTest::addColumn<quint32>("value");
    QTest::addColumn<int>("used"); // words taken

    // A power of two divides 2^32, so no word is ever redrawn.
    QTest::newRow("smallest word, 16") << 16u << std::vector<std::uint32_t>{0} << 0u << 1;
    QTest::newRow("largest word, 16") << 16u << std::vector<std::uint32_t>{0xFFFFFFFF} << 15u << 1;
    QTest::newRow("largest word, 10") << 10u << std::vector<std::uint32_t>{0xFFFFFFFF} << 9u << 1;
    QTest::newRow("just past half way, 10")
        << 10u << std::vector<std::uint32_t>{0x80000001} << 5u << 1;
    QTest::newRow("one value") << 1u << std::vector<std::uint32_t>{0x12345678} << 0u << 1;
    QTest::newRow("no values") << 0u << std::vector<std::uint32_t>{0x12345678} << 0u << 1;
    // 2^32 mod 3 = 1: of the words that give 0, word 0 is the one too many; it is drawn again.
    QTest::newRow("word 0 redrawn, 3")
        << 3u << std::vector<std::uint32_t>{0, 0, 0xFFFFFFFF} << 2u << 3;
    QTest::newRow("word 1 kept, 3") << 3u << std::vector<std::uint32_t>{1} << 0u << 1;
    // 2^32 mod 180 = 76: a low product below 76 is redrawn, one from 76 up is kept.
    QTest::newRow("low product 28 redrawn, 180")
        << 180u << std::vector<std::uint32_t>{0x2D82D83, 0x16C16C2} << 1u << 2;
    QTest::newRow("low product 104 kept, 180")
        << 180u << std::vector<std::uint32_t>{0x16C16C2} << 1u << 1;
}

void TestRandom::below() {
    QFETCH(quint32, n);
    QFETCH(std::vector<std::uint32_t>, words);
    QFETCH(quint32, value);
    QFETCH(int, used);

    std::size_t next = 0;
    const std::uint32_t drawn = game::below(n, [&] { return words.at(next++); });
    QCOMPARE(drawn, value);
    QCOMPARE(int(next), used);
}

QTEST_GUILESS_MAIN(TestRandom)
#include "tst_random.moc"
