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
    void listenerAnswers();
    void closedPortIsSilent();
    void endedTrySaysNothing();
    void laterTryReplacesTheFirst();
};

void TestPortProbe::listenerAnswers() {
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost));
    net::PortProbe probe;
    QSignalSpy answered(&probe, &net::PortProbe::answered);
    QSignalSpy silent(&probe, &net::PortProbe::silent);
    probe.tryPort(server.serverPort());
    QVERIFY(answered.wait(5000));
    QCOMPARE(silent.size(), 0);
    // It did connect.
    QVERIFY(server.hasPendingConnections() || server.waitForNewConnection(5000));
}

void TestPortProbe::closedPortIsSilent() {
    net::PortProbe probe;
    QSignalSpy answered(&probe, &net::PortProbe::answered);
    QSignalSpy silent(&probe, &net::PortProbe::silent);
    probe.tryPort(testing::freePort());
    QVERIFY(silent.wait(5000));
    QCOMPARE(answered.size(), 0);
}

void TestPortProbe::endedTrySaysNothing() {
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost));
    net::PortProbe probe;
    QSignalSpy answered(&probe, &net::PortProbe::answered);
    QSignalSpy silent(&probe, &net::PortProbe::silent);
    probe.tryPort(server.serverPort());
    probe.abort();
    probe.tryPort(testing::freePort());
    probe.abort();
    QTest::qWait(200);
    QCOMPARE(answered.size() + silent.size(), 0);
}

void TestPortProbe::laterTryReplacesTheFirst() {
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost));
    net::PortProbe probe;
    QSignalSpy answered(&probe, &net::PortProbe::answered);
    QSignalSpy silent(&probe, &net::PortProbe::silent);
    probe.tryPort(testing::freePort());
    probe.tryPort(server.serverPort());
    QVERIFY(answered.wait(5000));
    QTest::qWait(100);
    QCOMPARE(answered.size(), 1);
    QCOMPARE(silent.size(), 0);
}

QTEST_MAIN(TestPortProbe)
#include "tst_port_probe.moc"
