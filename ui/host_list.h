// The hosts of the LAN under the client's address box: a net::ServiceBrowser's hosts as the box's
// completer popup, opened by the Down key or by the small button inside the box, each row a host's
// name (on one line, in its own direction) and address, a host in a game marked so. Choosing a row
// puts the address in the box; Return or «Соединиться» connects to it. The box stays a free
// text box: typing opens nothing and Return in the box connects to what it holds.
//
// It browses while the connection is not connected, and stops once it is; without a responder
// the list stays empty and the box is a plain address box.
#pragma once

#include "net/service_browser.h"

#include <QObject>
#include <QStringList>

class QAction;
class QCompleter;
class QLineEdit;
class QModelIndex;
class QStandardItemModel;

namespace net {
class Connection;
}

namespace ui {

// A host's row as the list shows it: its name on one line and isolated in its own direction
// (protocol::isolatedPeerText), so that the address and the state after it read in order
// whatever the name holds; then the address, and the state when it is in a game.
QString hostListRow(const net::FoundHost& host);

class HostList : public QObject {
    Q_OBJECT
public:
    // Attaches to `box`, as its child, and follows `connection`: only hosts on its port are
    // listed, since it connects to no other.
    HostList(QLineEdit* box, net::Connection& connection);

    // For tests: the rows as shown; the button and the completer, none until a host was found.
    QStringList rows() const;
    QAction* button() const { return m_button; }
    QCompleter* completer() const { return m_completer; }
    const net::ServiceBrowser& browser() const { return m_browser; }

    // Opens the list under the box, when it has a row.
    void open();

    // The popup shows at most this many rows and scrolls through the rest, so that a crowded
    // network keeps it inside the screen.
    static constexpr int MaxVisibleRows = 10;

signals:
    void rowsChanged();

private:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void refresh();
    void makeList();
    void choose(const QModelIndex& index);

    QLineEdit* m_box;
    quint16 m_port;
    net::ServiceBrowser m_browser;
    QStringList m_rows;
    // Made with the first host found, so that a window on a network without hosts starts as small
    // and as fast as one without a list: the rows' model and the completer (children of this),
    // and the button (the box's).
    QStandardItemModel* m_model = nullptr;
    QCompleter* m_completer = nullptr;
    QAction* m_button = nullptr;
};

} // namespace ui
