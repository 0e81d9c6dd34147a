// The rows of the LAN's hosts under hostile names: each host one row, its name unable to turn the
// address and the state after it around.
#include "net/service_browser.h"
#include "ui/host_list.h"

#include <QTest>

class TestHostList : public QObject {
    Q_OBJECT

private slots:
    void row_data();
    void row();
};

void TestHostList::row_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("playing");
    QTest::addColumn<QString>("row");

    // The name between FIRST STRONG ISOLATE and POP DIRECTIONAL ISOLATE.
    const auto isolated = [](const QString& text) { return QChar(0x2068) + text + QChar(0x2069); };
    QTest::newRow("plain, waiting")
        << "Вельтарин: Саша на kitchen-pc"
        << "192.168.1.5" << false << isolated("Вельтарин: Саша на kitchen-pc") + " — 192.168.1.5";
    QTest::newRow("plain, in a game")
        << "Вельтарин: компьютер на pc"
        << "10.0.0.2" << true << isolated("Вельтарин: компьютер на pc") + " — 10.0.0.2 (идёт игра)";
    // A line break would make a second row that reads as another host with another address.
    QTest::newRow("line feed faking a host")
        << "Саша\nВельтарин: Петя на pc — 10.0.0.66"
        << "10.0.0.1" << false
        << isolated("Саша Вельтарин: Петя на pc — 10.0.0.66") + " — 10.0.0.1";
    QTest::newRow("carriage return") << "a\rb"
                                     << "10.0.0.1" << false << isolated("a b") + " — 10.0.0.1";
    QTest::newRow("next line U+0085") << QString("a") + QChar(0x85) + "b"
                                      << "10.0.0.1" << false << isolated("a b") + " — 10.0.0.1";
    QTest::newRow("line separator U+2028")
        << QString("a") + QChar(0x2028) + "b"
        << "10.0.0.1" << false << isolated("a b") + " — 10.0.0.1";
    QTest::newRow("paragraph separator U+2029")
        << QString("a") + QChar(0x2029) + "b"
        << "10.0.0.1" << true << isolated("a b") + " — 10.0.0.1 (идёт игра)";
    QTest::newRow("tab and escape") << "a\tb\x1b"
                                    << "10.0.0.1" << false << isolated("a b ") + " — 10.0.0.1";
    // U+202E would show the address and the state backwards: "(арги теди) 1.0.0.01 —".
    QTest::newRow("right-to-left override") << QString("Саша") + QChar(0x202E) << "10.0.0.1" << true
                                            << isolated("Саша") + " — 10.0.0.1 (идёт игра)";
    QTest::newRow("embeddings and overrides")
        << QString("a") + QChar(0x202A) + "b" + QChar(0x202B) + "c" + QChar(0x202C) + "d" +
               QChar(0x202D) + "e"
        << "10.0.0.1" << false << isolated("abcde") + " — 10.0.0.1";
    // Its own closer would end the isolate early and leave the rest of the row inside the name.
    QTest::newRow("isolate closer and opener")
        << QString("a") + QChar(0x2069) + QChar(0x2067) + "b"
        << "10.0.0.1" << false << isolated("ab") + " — 10.0.0.1";
    QTest::newRow("right-to-left name keeps its letters")
        << QString::fromUtf8("שלום") << "fe80::1%eth0" << false
        << isolated(QString::fromUtf8("שלום")) + " — fe80::1%eth0";
}

void TestHostList::row() {
    QFETCH(QString, name);
    QFETCH(QString, address);
    QFETCH(bool, playing);
    QFETCH(QString, row);
    net::FoundHost host;
    host.name = name;
    host.address = address;
    host.port = 1000;
    host.state = playing ? net::HostState::Playing : net::HostState::Waiting;
    QCOMPARE(ui::hostListRow(host), row);
}

QTEST_GUILESS_MAIN(TestHostList)
#include "tst_host_list.moc"
