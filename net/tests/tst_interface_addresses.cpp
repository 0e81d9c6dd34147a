// The machine's interfaces and addresses as `ip` (iproute2, on netlink) lists them: on this
// machine, and in a network of the test's own with an interface up but without carrier, one down,
// a labelled IPv4 address and a link-local IPv6 one, whose interface must come with it.
#include "net/interface_addresses.h"
#include "tests/support/own_network.h"

#include <QRegularExpression>
#include <QTest>

#include <unistd.h>

#include <algorithm>
#include <map>
#include <optional>

using testing::ip;

namespace {

constexpr int Patience = 10'000;

// One address as the test writes it: "index name address up running".
QString row(unsigned index, const QString& name, const QString& address, bool up, bool running) {
    return QStringLiteral("%1 %2 %3 %4 %5")
        .arg(index)
        .arg(name, address, up ? QStringLiteral("up") : QStringLiteral("down"),
             running ? QStringLiteral("running") : QStringLiteral("not-running"));
}

struct Link {
    QString name;
    bool up = false;
    bool running = false;
};

// The addresses as `ip -o addr` and `ip -o link` give them, sorted. The interface is up when its
// flags say UP, and running when the kernel counts its operational state as up: "UP" or
// "UNKNOWN" (the loopback's). A link-local IPv6 address ("scope link") carries its interface.
std::optional<QStringList> systemRows() {
    const auto links = ip({"-o", "link", "show"});
    const auto addresses = ip({"-o", "addr", "show"});
    if (!links || !addresses) {
        return std::nullopt;
    }
    std::map<unsigned, Link> byIndex;
    // "3: va@vb: <NO-CARRIER,BROADCAST,MULTICAST,UP,M-DOWN> mtu 1500 ... state LOWERLAYERDOWN ..."
    static const QRegularExpression linkLine(
        QStringLiteral(R"(^(\d+): ([^:@ ]+)(@\S+)?: <([^>]*)>.* state (\S+))"));
    for (const QString& line : links->split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QRegularExpressionMatch m = linkLine.match(line);
        if (!m.hasMatch()) {
            return std::nullopt;
        }
        const QString state = m.captured(5);
        byIndex[m.captured(1).toUInt()] =
            Link{m.captured(2), m.captured(4).split(QLatin1Char(',')).contains("UP"),
                 state == "UP" || state == "UNKNOWN"};
    }
    // "4: eth0    inet6 fe80::fc:ff:fe00:1/64 scope link \       valid_lft forever ..."
    static const QRegularExpression addressLine(
        QStringLiteral(R"(^(\d+): (\S+)\s+(inet6?) ([^/ ]+)(/\d+)?.* scope (\S+))"));
    QStringList rows;
    for (const QString& line : addresses->split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QRegularExpressionMatch m = addressLine.match(line);
        if (!m.hasMatch()) {
            return std::nullopt;
        }
        const unsigned index = m.captured(1).toUInt();
        const Link& link = byIndex[index];
        QString address = m.captured(4);
        if (m.captured(3) == "inet6" && m.captured(6) == "link") {
            address += QLatin1Char('%') + link.name;
        }
        rows << row(index, m.captured(2), address, link.up, link.running);
    }
    rows.sort();
    return rows;
}

QStringList ourRows() {
    QStringList rows;
    for (const net::InterfaceAddress& a : net::interfaceAddresses()) {
        rows << row(a.index, a.interface, a.address.toString(), a.up, a.running);
    }
    rows.sort();
    return rows;
}

} // namespace

class TestInterfaceAddresses : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void asTheSystemListsThem();
    void inANetworkOfItsOwn();
    void interfaceNames();
};

void TestInterfaceAddresses::initTestCase() {
    if (testing::ipTool().isEmpty()) {
        QSKIP("iproute2's ip is not installed");
    }
}

void TestInterfaceAddresses::asTheSystemListsThem() {
    const auto expected = systemRows();
    QVERIFY(expected.has_value());
    QCOMPARE(ourRows(), *expected);
    // Whatever else the machine has, its loopback is up and running with 127.0.0.1.
    bool loopback = false;
    for (const net::InterfaceAddress& a : net::interfaceAddresses()) {
        loopback = loopback || (a.address.toString() == "127.0.0.1" && a.up && a.running);
    }
    QVERIFY(loopback);
}

void TestInterfaceAddresses::inANetworkOfItsOwn() {
    testing::OwnNetwork network;
    if (!network.build(testing::OwnNetwork::twoPairs())) {
        QSKIP(qPrintable(network.whyNot()));
    }
    QTRY_VERIFY_WITH_TIMEOUT(ip({"-o", "link", "show", "a0"}).value_or("").contains("state UP"),
                             Patience);
    const auto expected = systemRows();
    QVERIFY(expected.has_value());
    QCOMPARE(ourRows(), *expected);

    std::map<QString, net::InterfaceAddress> byAddress;
    for (const net::InterfaceAddress& a : net::interfaceAddresses()) {
        byAddress[a.address.toString()] = a;
    }
    const struct {
        const char* address;
        const char* interface;
        bool up;
        bool running;
    } facts[] = {
        {"127.0.0.1", "lo", true, true},   {"::1", "lo", true, true},
        {"10.20.0.1", "a0", true, true},   {"10.20.0.2", "a0", true, true},
        {"2001:db8::5", "a0", true, true}, {"fe80::5%a0", "a0", true, true},
        {"10.30.0.1", "b0", true, false},  {"10.31.0.1", "b1", false, false},
    };
    for (const auto& fact : facts) {
        const auto found = byAddress.find(QString::fromLatin1(fact.address));
        QVERIFY2(found != byAddress.end(), fact.address);
        QCOMPARE(found->second.interface, QString::fromLatin1(fact.interface));
        QCOMPARE(found->second.up, fact.up);
        QCOMPARE(found->second.running, fact.running);
        QVERIFY(found->second.index != 0);
    }
    QCOMPARE(byAddress.size(), std::size(facts));
}

// Every interface `ip` lists is named by its index, and an index nobody has names nothing.
void TestInterfaceAddresses::interfaceNames() {
    const auto links = ip({"-o", "link", "show"});
    QVERIFY(links.has_value());
    static const QRegularExpression linkLine(QStringLiteral(R"(^(\d+): ([^:@ ]+))"));
    unsigned highest = 0;
    for (const QString& line : links->split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QRegularExpressionMatch m = linkLine.match(line);
        QVERIFY2(m.hasMatch(), qPrintable(line));
        const unsigned index = m.captured(1).toUInt();
        QCOMPARE(net::interfaceName(index), m.captured(2));
        highest = std::max(highest, index);
    }
    QCOMPARE(net::interfaceName(0), QString());
    QCOMPARE(net::interfaceName(highest + 1000), QString());
}

QTEST_GUILESS_MAIN(TestInterfaceAddresses)
#include "tst_interface_addresses.moc"
