// The try of a loopback port: a listener answers, a closed port is silent, and a try that was
// ended or replaced says nothing.
#include "net/port_probe.h"
#include "tests/support/loopback.h"

#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>

class TestPortProbe : public QObject {
    Q_OBJECT

private slots:
    void saysWhatTheLastTryFound_data();
    void saysWhatTheLastTryFound();
};

// Each row: the tries in their order, at a loopback "listener" or a "closed" port, or an
// "abort" of the try before; then how often the probe said each word.
void TestPortProbe::saysWhatTheLastTryFound_data() {
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<int>("answered");
    QTest::addColumn<int>("silent");
    QTest::newRow("a listener answers") << QStringList{"listener"} << 1 << 0;
    QTest::newRow("a closed port is silent") << QStringList{"closed"} << 0 << 1;
    QTest::newRow("an ended try says nothing")
        << QStringList{"listener", "abort", "closed", "abort"} << 0 << 0;
    QTest::newRow("a later try replaces the first") << QStringList{"closed", "listener"} << 1 << 0;
}

void TestPortProbe::saysWhatTheLastTryFound() {
    QFETCH(QStringList, steps);
    QFETCH(int, answered);
    QFETCH(int, silent);
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost));
    net::PortProbe probe;
    QSignalSpy answers(&probe, &net::PortProbe::answered);
    QSignalSpy silences(&probe, &net::PortProbe::silent);
    for (const QString& step : steps) {
        if (step == "abort") {
            probe.abort();
        } else {
            probe.tryPort(step == "listener" ? server.serverPort() : testing::freePort());
        }
    }
    if (answered > 0) {
        QVERIFY(answers.wait(5000));
        // It did connect.
        QVERIFY(server.hasPendingConnections() || server.waitForNewConnection(5000));
    } else if (silent > 0) {
        QVERIFY(silences.wait(5000));
    }
    // Long enough for a try left over to say its word too.
    QTest::qWait(200);
    QCOMPARE(answers.size(), answered);
    QCOMPARE(silences.size(), silent);
}

QTEST_MAIN(TestPortProbe)
#include "tst_port_probe.moc"
