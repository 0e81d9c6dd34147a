// The addresses the host window gives a friend, in a network of the test's own: those of the
// interfaces that are up and running, interface by interface, and of those what a friend types;
// the same, in the same order, as Qt Network's own listing of the interfaces.
#include "tests/support/own_network.h"
#include "ui/machine_addresses.h"

#include <QNetworkInterface>
#include <QTest>

class TestMachineAddresses : public QObject {
    Q_OBJECT

private slots:
    void upAndRunningInterfaceByInterface();
};

void TestMachineAddresses::upAndRunningInterfaceByInterface() {
    testing::OwnNetwork network;
    if (!network.build(testing::OwnNetwork::twoPairs())) {
        QSKIP(qPrintable(network.whyNot()));
    }
    QTRY_VERIFY_WITH_TIMEOUT(
        testing::ip({"-o", "link", "show", "a0"}).value_or("").contains("state UP"), 10'000);
    QStringList texts;
    for (const net::IpAddress& a : ui::machineAddresses()) {
        texts << a.toString();
    }
    // lo first, then a0; b0 has no carrier and b1 is down. Within an interface, IPv4 first, then
    // IPv6, each in the order `ip -o addr` lists them.
    QCOMPARE(texts, (QStringList{"127.0.0.1", "::1", "10.20.0.1", "10.20.0.2", "2001:db8::5",
                                 "fe80::5%a0"}));
    QCOMPARE(ui::friendAddresses(ui::machineAddresses()), (QStringList{"10.20.0.1", "10.20.0.2"}));

    QStringList qtTexts;
    for (const QNetworkInterface& i : QNetworkInterface::allInterfaces()) {
        if (i.flags().testFlag(QNetworkInterface::IsUp) &&
            i.flags().testFlag(QNetworkInterface::IsRunning)) {
            for (const QNetworkAddressEntry& entry : i.addressEntries()) {
                qtTexts << entry.ip().toString();
            }
        }
    }
    QCOMPARE(texts, qtTexts);
}

QTEST_GUILESS_MAIN(TestMachineAddresses)
#include "tst_machine_addresses.moc"
