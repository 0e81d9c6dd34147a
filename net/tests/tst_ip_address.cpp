// Addresses as people write them and as the system gives them: which texts are addresses, how
// each is written back (RFC 5952's rules for IPv6, with its own examples), which are loopback or
// link-local, and that a socket address made from one is the one the system's own parser makes.
#include "net/ip_address.h"

#include <QTest>

#include <arpa/inet.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>

#include <cstring>

using net::IpAddress;

// Checks text parsing, writing, classification and conversion to and from socket address
// structures. Qt Test runs each private slot by itself; a slot with a partner named `_data` runs
// once per row of the table that partner fills, and QFETCH reads the row's columns by name. Text
// rows enter through `parse` and are then compared as text, as predicates or as raw socket bytes,
// while `fromTheSystem` starts from structures filled by `inet_pton`. The slots share no members,
// so their order does not matter. The scoped socket cases need an interface named "lo" on the
// machine.
class TestIpAddress : public QObject {
    Q_OBJECT
private slots:
    void parsedAndWritten_data();
    void parsedAndWritten();
    void notAnAddress_data();
    void notAnAddress();
    void kinds_data();
    void kinds();
    void fromTheSystem();
    void toTheSystem_data();
    void toTheSystem();
    void equalityAndHash();
};

void TestIpAddress::parsedAndWritten_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("family");
    QTest::addColumn<QString>("written");
    const int v4 = int(IpAddress::Family::V4);
    const int v6 = int(IpAddress::Family::V6);
    QTest::newRow("IPv4") << "192.168.0.5" << v4 << "192.168.0.5";
    QTest::newRow("IPv4 any") << "0.0.0.0" << v4 << "0.0.0.0";
    QTest::newRow("IPv4 broadcast") << "255.255.255.255" << v4 << "255.255.255.255";
    QTest::newRow("loopback v6") << "::1" << v6 << "::1";
    QTest::newRow("unspecified v6") << "::" << v6 << "::";
    // RFC 5952, section 4: leading zeros dropped, lower case, the longest run shortened, the
    // first of two equal runs, a single zero group kept.
    QTest::newRow("leading zeros") << "2001:0db8::0001" << v6 << "2001:db8::1";
    QTest::newRow("upper case") << "2001:DB8::AAAA" << v6 << "2001:db8::aaaa";
    // Groups 3-4 and 6-8 are zero: the later run is shortened because it is three groups long
    // against two.
    QTest::newRow("longest run") << "2001:db8:0:0:1:0:0:0" << v6 << "2001:db8:0:0:1::";
    // Groups 3-4 and 6-7 tie at two zeros each, so the first becomes "::" and the second stays
    // "0:0".
    QTest::newRow("first of equal runs") << "2001:db8:0:0:1:0:0:1" << v6 << "2001:db8::1:0:0:1";
    QTest::newRow("one zero group") << "2001:db8:0:1:1:1:1:1" << v6 << "2001:db8:0:1:1:1:1:1";
    QTest::newRow("full form") << "fe80:0000:0000:0000:0202:b3ff:fe1e:8329" << v6
                               << "fe80::202:b3ff:fe1e:8329";
    // Parsing keeps the mapped form in the V6 family, unlike `fromSockaddr`, which turns it into
    // plain IPv4.
    QTest::newRow("mapped IPv4") << "::ffff:10.0.0.1" << v6 << "::ffff:10.0.0.1";
    QTest::newRow("scope by name") << "fe80::1%eth0" << v6 << "fe80::1%eth0";
    // A numeric scope comes back as the number, not as the name of the interface with that index.
    QTest::newRow("scope by index") << "fe80::1%3" << v6 << "fe80::1%3";
}

void TestIpAddress::parsedAndWritten() {
    QFETCH(QString, text);
    QFETCH(int, family);
    QFETCH(QString, written);
    const std::optional<IpAddress> address = IpAddress::parse(text);
    // A failed QVERIFY returns from the slot, so the dereferences below run only on an address
    // that was parsed.
    QVERIFY(address.has_value());
    QCOMPARE(int(address->family()), family);
    QCOMPARE(address->toString(), written);
    // What is written reads back as the same address.
    QCOMPARE(IpAddress::parse(written), address);
}

void TestIpAddress::notAnAddress_data() {
    QTest::addColumn<QString>("text");
    QTest::newRow("empty") << "";
    QTest::newRow("host name") << "localhost";
    QTest::newRow("three parts") << "10.0.1";
    QTest::newRow("octet too big") << "10.0.0.256";
    QTest::newRow("spaces") << " 10.0.0.1";
    QTest::newRow("port") << "10.0.0.1:1000";
    QTest::newRow("two runs") << "1::2::3";
    QTest::newRow("empty scope") << "fe80::1%";
    QTest::newRow("scope on IPv4") << "10.0.0.1%eth0";
    QTest::newRow("NUL inside") << QStringLiteral("10.0.0.1") + QChar(0) + QStringLiteral("junk");
    // U+0661 is a digit to Unicode but not to the address syntax, which takes ASCII digits only.
    QTest::newRow("not Latin-1") << QStringLiteral("10.0.0.\u0661");
}

void TestIpAddress::notAnAddress() {
    QFETCH(QString, text);
    QCOMPARE(IpAddress::parse(text), std::nullopt);
}

void TestIpAddress::kinds_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("loopback");
    QTest::addColumn<bool>("linkLocal");
    QTest::addColumn<bool>("unspecified");
    QTest::newRow("127.0.0.1") << "127.0.0.1" << true << false << false;
    QTest::newRow("127.200.0.9") << "127.200.0.9" << true << false << false;
    QTest::newRow("128.0.0.1") << "128.0.0.1" << false << false << false;
    QTest::newRow("::1") << "::1" << true << false << false;
    QTest::newRow("::2") << "::2" << false << false << false;
    // The IPv4 address inside a mapped one decides, although the family stays V6.
    QTest::newRow("::ffff:127.0.0.1") << "::ffff:127.0.0.1" << true << false << false;
    QTest::newRow("169.254.3.4") << "169.254.3.4" << false << true << false;
    QTest::newRow("169.253.3.4") << "169.253.3.4" << false << false << false;
    QTest::newRow("fe80::1") << "fe80::1" << false << true << false;
    // Link-local is fe80::/10, so only the top ten bits count: febf still shares them with fe80,
    // while fec0 below is the first value outside.
    QTest::newRow("febf::1") << "febf::1" << false << true << false;
    QTest::newRow("fec0::1") << "fec0::1" << false << false << false;
    QTest::newRow("0.0.0.0") << "0.0.0.0" << false << false << true;
    QTest::newRow("::") << "::" << false << false << true;
}

void TestIpAddress::kinds() {
    QFETCH(QString, text);
    QFETCH(bool, loopback);
    QFETCH(bool, linkLocal);
    QFETCH(bool, unspecified);
    const IpAddress address = IpAddress::parse(text).value();
    QCOMPARE(address.isLoopback(), loopback);
    QCOMPARE(address.isLinkLocal(), linkLocal);
    QCOMPARE(address.isUnspecified(), unspecified);
    QVERIFY(!address.isNull());
}

void TestIpAddress::fromTheSystem() {
    sockaddr_in in{};
    in.sin_family = AF_INET;
    QCOMPARE(::inet_pton(AF_INET, "10.1.2.3", &in.sin_addr), 1);
    const IpAddress v4 = IpAddress::fromSockaddr(reinterpret_cast<sockaddr*>(&in), sizeof in);
    QCOMPARE(v4.toString(), QStringLiteral("10.1.2.3"));
    // `toV4` gives the number in host order, 10 in the top byte, whereas `sin_addr` holds network
    // order.
    QCOMPARE(v4.toV4(), 0x0a010203u);

    // An IPv4 peer on a dual-stack socket is the same key as on an IPv4 one.
    sockaddr_in6 mapped{};
    mapped.sin6_family = AF_INET6;
    QCOMPARE(::inet_pton(AF_INET6, "::ffff:10.1.2.3", &mapped.sin6_addr), 1);
    QCOMPARE(IpAddress::fromSockaddr(reinterpret_cast<sockaddr*>(&mapped), sizeof mapped), v4);

    sockaddr_in6 linkLocal{};
    linkLocal.sin6_family = AF_INET6;
    QCOMPARE(::inet_pton(AF_INET6, "fe80::5", &linkLocal.sin6_addr), 1);
    linkLocal.sin6_scope_id = ::if_nametoindex("lo");
    // `if_nametoindex` gives 0 when there is no such interface; without this check the missing
    // scope would show up only as a wrong text below.
    QVERIFY(linkLocal.sin6_scope_id != 0);
    QCOMPARE(IpAddress::fromSockaddr(reinterpret_cast<sockaddr*>(&linkLocal), sizeof linkLocal)
                 .toString(),
             QStringLiteral("fe80::5%lo"));

    // A family the game does not speak, a size too short for its family, and nothing at all.
    sockaddr unix{};
    unix.sa_family = AF_UNIX;
    QVERIFY(IpAddress::fromSockaddr(&unix, sizeof unix).isNull());
    QVERIFY(IpAddress::fromSockaddr(reinterpret_cast<sockaddr*>(&in), 4).isNull());
    QVERIFY(IpAddress::fromSockaddr(nullptr, 0).isNull());
}

void TestIpAddress::toTheSystem_data() {
    QTest::addColumn<QString>("text");
    QTest::newRow("IPv4") << "192.0.2.44";
    QTest::newRow("IPv6") << "2001:db8::17";
    QTest::newRow("scoped") << "fe80::9%lo";
}

void TestIpAddress::toTheSystem() {
    QFETCH(QString, text);
    // Zeroed first because the `memcmp` below also covers padding such as `sin_zero`.
    sockaddr_storage made{};
    const socklen_t size = IpAddress::parse(text).value().toSockaddr(1000, made);

    // The system's own reading of the same text.
    addrinfo hints{};
    // Numeric only, so no name lookup takes place.
    hints.ai_flags = AI_NUMERICHOST;
    // One socket type keeps the list from repeating the address for each type; only its first
    // entry is read.
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    QCOMPARE(::getaddrinfo(text.toLatin1().constData(), "1000", &hints, &found), 0);
    QCOMPARE(size, found->ai_addrlen);
    // The result is kept in a bool so that the list is freed before QVERIFY can return.
    const bool same = std::memcmp(&made, found->ai_addr, size) == 0;
    ::freeaddrinfo(found);
    QVERIFY(same);

    sockaddr_storage none{};
    // A null address has no socket form, which the caller learns from the size 0.
    QCOMPARE(IpAddress().toSockaddr(1000, none), socklen_t(0));
}

void TestIpAddress::equalityAndHash() {
    const IpAddress a = IpAddress::parse(u"10.0.0.1").value();
    QCOMPARE(a, IpAddress::v4(0x0a000001));
    // Equal addresses must hash alike, however they were made, to work as keys in a hash.
    QCOMPARE(qHash(a), qHash(IpAddress::v4(0x0a000001)));
    QVERIFY(a != IpAddress::parse(u"::ffff:10.0.0.1").value()); // written apart, kept apart
    // The scope is part of equality. These are optionals, so if neither text parsed they would be
    // equal and the check would fail.
    QVERIFY(IpAddress::parse(u"fe80::1%eth0") != IpAddress::parse(u"fe80::1%eth1"));
    QCOMPARE(IpAddress::parse(u"fe80::1").value().withScope(QStringLiteral("lo")),
             IpAddress::parse(u"fe80::1%lo").value());
    QCOMPARE(IpAddress::loopbackV4().toString(), QStringLiteral("127.0.0.1"));
    QCOMPARE(IpAddress::loopbackV6().toString(), QStringLiteral("::1"));
    QVERIFY(IpAddress().isNull());
    QCOMPARE(IpAddress().toString(), QString());
}

// Runs on a QCoreApplication, so the test needs no display.
QTEST_GUILESS_MAIN(TestIpAddress)
#include "tst_ip_address.moc"
