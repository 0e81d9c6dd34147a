// The peer as the opponent's log lines name it: an IPv4 address and its port joined by a colon,
// an IPv6 address in brackets before its port, as URLs write them.
#include "opponent/log_lines.h"

#include <QTest>

#include <optional>

class TestLogLines : public QObject {
    Q_OBJECT

private slots:
    void peerText_data() {
        QTest::addColumn<QString>("address");
        QTest::addColumn<int>("port");
        QTest::addColumn<QString>("expected");
        QTest::newRow("IPv4") << "127.0.0.1" << 40000 << "127.0.0.1:40000";
        QTest::newRow("IPv6 loopback") << "::1" << 40000 << "[::1]:40000";
        QTest::newRow("IPv6 with a scope") << "fe80::1%lo" << 65535 << "[fe80::1%lo]:65535";
    }
    void peerText() {
        QFETCH(QString, address);
        QFETCH(int, port);
        QFETCH(QString, expected);
        const std::optional<net::IpAddress> parsed = net::IpAddress::parse(address);
        QVERIFY(parsed);
        QCOMPARE(opponent::peerText(*parsed, quint16(port)), expected);
    }
};

QTEST_GUILESS_MAIN(TestLogLines)
#include "tst_log_lines.moc"
