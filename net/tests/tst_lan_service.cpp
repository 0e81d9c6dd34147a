// What a host's announcement holds, without a responder: the instance name fitted to one DNS
// label, the TXT records both ways, and the address a client is given among those a service
// resolved to.
#include "net/lan_service.h"
#include "protocol/version.h"

#include <QHostAddress>
#include <QTest>

using net::HostState;

Q_DECLARE_METATYPE(QList<net::ResolvedAddress>)

class TestLanService : public QObject {
    Q_OBJECT

private slots:
    // A name longer than a label is cut between characters, never inside one: a cut inside a
    // two-byte letter or a surrogate pair would announce invalid UTF-8, which the responder
    // refuses.
    void fitsNameInOneLabel_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("fitted");
        const QString a63(63, QLatin1Char('a'));
        const QString ya31(31, QChar(0x044F));                       // я, two bytes each: 62 bytes
        const QString emoji = QString::fromUtf8("\xF0\x9F\x9A\xA2"); // 🚢, four bytes
        QTest::newRow("short, as it is") << "Вельтарин: Саша на kitchen-pc"
                                         << "Вельтарин: Саша на kitchen-pc";
        QTest::newRow("63 bytes, whole") << a63 << a63;
        QTest::newRow("64 bytes, one off") << a63 + "b" << a63;
        QTest::newRow("a letter that would cross 63") << ya31 + QChar(0x044F) << ya31;
        QTest::newRow("one byte left after 62") << ya31 + "x" + QChar(0x044F) << ya31 + "x";
        QTest::newRow("a surrogate pair kept whole")
            << QString(60, QLatin1Char('a')) + emoji << QString(59, QLatin1Char('a')) + "a";
        QTest::newRow("no blank left at the cut")
            << QString(62, QLatin1Char('a')) + " bc" << QString(62, QLatin1Char('a'));
        QTest::newRow("empty") << ""
                               << "";
    }
    void fitsNameInOneLabel() {
        QFETCH(QString, name);
        QFETCH(QString, fitted);
        const QString got = net::fitServiceName(name);
        QCOMPARE(got, fitted);
        QVERIFY(got.toUtf8().size() <= net::MaxServiceNameBytes);
    }

    void txtOfEachState_data() {
        QTest::addColumn<int>("state");
        QTest::addColumn<QByteArray>("stateRecord");
        QTest::newRow("waiting") << int(HostState::Waiting) << QByteArray("state=waiting");
        QTest::newRow("playing") << int(HostState::Playing) << QByteArray("state=playing");
    }
    void txtOfEachState() {
        QFETCH(int, state);
        QFETCH(QByteArray, stateRecord);
        const QList<QByteArray> txt = net::serviceTxt(HostState(state));
        QCOMPARE(txt, (QList<QByteArray>{"proto=" + QByteArray::number(protocol::Version),
                                         stateRecord}));
        // And a client reads back what was announced.
        const net::ServiceTxt read = net::readServiceTxt(txt);
        QCOMPARE(read.protocolVersion, protocol::Version);
        QCOMPARE(int(read.state), state);
    }

    // Whatever another program put in the records: a version that is no number counts as none,
    // a state other than "playing" as waiting, other keys are passed over.
    void readsForeignTxt_data() {
        QTest::addColumn<QList<QByteArray>>("records");
        QTest::addColumn<int>("version");
        QTest::addColumn<int>("state");
        const int W = int(HostState::Waiting);
        const int P = int(HostState::Playing);
        QTest::newRow("none") << QList<QByteArray>{} << 0 << W;
        QTest::newRow("a later version") << QList<QByteArray>{"proto=2", "state=playing"} << 2 << P;
        QTest::newRow("order and other keys")
            << QList<QByteArray>{"x=1", "state=playing", "txtvers=1", "proto=1"} << 1 << P;
        QTest::newRow("version not a number") << QList<QByteArray>{"proto=one"} << 0 << W;
        QTest::newRow("version negative") << QList<QByteArray>{"proto=-1"} << 0 << W;
        QTest::newRow("version empty") << QList<QByteArray>{"proto="} << 0 << W;
        QTest::newRow("key without value") << QList<QByteArray>{"proto", "state"} << 0 << W;
        QTest::newRow("unknown state") << QList<QByteArray>{"proto=1", "state=full"} << 1 << W;
        QTest::newRow("state in capitals")
            << QList<QByteArray>{"proto=1", "state=PLAYING"} << 1 << W;
        QTest::newRow("bytes that are no text")
            << QList<QByteArray>{QByteArray("proto=1\0x", 9), QByteArray("\xff\xfe")} << 0 << W;
    }
    void readsForeignTxt() {
        QFETCH(QList<QByteArray>, records);
        QFETCH(int, version);
        QFETCH(int, state);
        const net::ServiceTxt txt = net::readServiceTxt(records);
        QCOMPARE(txt.protocolVersion, version);
        QCOMPARE(int(txt.state), state);
    }

    // IPv4 first, then an IPv6 address that is not link-local, then a link-local one with the
    // scope it needs; a link-local address found on no named interface is of no use.
    void prefersAddress_data() {
        QTest::addColumn<QList<net::ResolvedAddress>>("addresses");
        QTest::addColumn<QString>("chosen"); // empty: none
        const auto at = [](const char* address, const char* interface = "") {
            return net::ResolvedAddress{*net::IpAddress::parse(QString::fromLatin1(address)),
                                        QString::fromLatin1(interface)};
        };
        using List = QList<net::ResolvedAddress>;
        QTest::newRow("none") << List{} << "";
        QTest::newRow("IPv4") << List{at("192.168.1.5", "eth0")} << "192.168.1.5";
        QTest::newRow("IPv4 after IPv6")
            << List{at("2001:db8::5", "eth0"), at("fe80::5", "eth0"), at("192.168.1.5", "eth0")}
            << "192.168.1.5";
        QTest::newRow("the first of two IPv4")
            << List{at("10.0.0.2", "wlan0"), at("192.168.1.5", "eth0")} << "10.0.0.2";
        QTest::newRow("global IPv6 before link-local")
            << List{at("fe80::5", "eth0"), at("2001:db8::5", "eth0")} << "2001:db8::5";
        QTest::newRow("link-local with its scope") << List{at("fe80::5", "eth0")} << "fe80::5%eth0";
        QTest::newRow("link-local on no named interface") << List{at("fe80::5")} << "";
        QTest::newRow("global IPv6 needs no scope")
            << List{at("2001:db8::5", "eth0")} << "2001:db8::5";
        QTest::newRow("a null address") << List{net::ResolvedAddress{}} << "";
    }
    void prefersAddress() {
        QFETCH(QList<net::ResolvedAddress>, addresses);
        QFETCH(QString, chosen);
        const std::optional<qsizetype> best = net::preferredAddress(addresses);
        QCOMPARE(best.has_value(), !chosen.isEmpty());
        if (best) {
            QCOMPARE(net::addressText(addresses[*best]), chosen);
        }
    }

    // Where a host listening on one address is announced, on a machine with a loopback, eth0
    // (10.0.0.5, 2001:db8::5, fe80::5) and wlan0 (192.168.1.9, fe80::5 as well).
    void announcedWhereItListens_data() {
        QTest::addColumn<QString>("listenOn"); // "": the null address
        QTest::addColumn<unsigned>("interface");
        QTest::addColumn<int>("family");
        const int both = int(net::IpAddress::Family::None);
        const int v4 = int(net::IpAddress::Family::V4);
        const int v6 = int(net::IpAddress::Family::V6);
        QTest::newRow("every address") << "" << 0u << both;
        QTest::newRow("IPv6 any, as every address") << "::" << 0u << both;
        QTest::newRow("IPv4 any") << "0.0.0.0" << 0u << v4;
        QTest::newRow("an IPv4 address of eth0") << "10.0.0.5" << 2u << v4;
        QTest::newRow("an IPv4 address of wlan0") << "192.168.1.9" << 3u << v4;
        QTest::newRow("a global IPv6 address") << "2001:db8::5" << 2u << v6;
        QTest::newRow("the loopback") << "127.0.0.1" << 1u << v4;
        QTest::newRow("link-local: the first interface holding it") << "fe80::5" << 2u << v6;
        QTest::newRow("an address the machine lacks") << "10.0.0.99" << 0u << v4;
    }
    void announcedWhereItListens() {
        QFETCH(QString, listenOn);
        QFETCH(unsigned, interface);
        QFETCH(int, family);
        const auto held = [](const char* name, unsigned index, const char* address) {
            return net::InterfaceAddress{QString::fromLatin1(name), index,
                                         *net::IpAddress::parse(QString::fromLatin1(address)), true,
                                         true};
        };
        const std::vector<net::InterfaceAddress> machine = {
            held("lo", 1, "127.0.0.1"),        held("eth0", 2, "10.0.0.5"),
            held("wlan0", 3, "192.168.1.9"),   held("lo", 1, "::1"),
            held("eth0", 2, "2001:db8::5"),    held("eth0", 2, "fe80::5%eth0"),
            held("wlan0", 3, "fe80::5%wlan0"),
        };
        const net::IpAddress address =
            listenOn.isEmpty() ? net::IpAddress() : *net::IpAddress::parse(listenOn);
        const net::AnnouncementScope scope = net::announcementScope(address, machine);
        QCOMPARE(scope.interface, interface);
        QCOMPARE(int(scope.family), family);
    }

    // The scope written into the box is one a socket takes back.
    void scopedAddressConnects() {
        const QString text = net::addressText({*net::IpAddress::parse(u"fe80::5"), "lo"});
        QHostAddress parsed;
        QVERIFY(parsed.setAddress(text));
        QCOMPARE(parsed.scopeId(), QStringLiteral("lo"));
        QVERIFY(parsed.isLinkLocal());
    }
};

QTEST_GUILESS_MAIN(TestLanService)
#include "tst_lan_service.moc"
