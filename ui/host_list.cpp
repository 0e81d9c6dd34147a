/*
 * Turns the hosts a network browser finds into rows of a popup under an address box. A change in
 * the browser's hosts leads to a rebuild of the rows, and the popup's model, completer and button
 * are built once, when there is a first row to show. Choosing a row only fills the box and gives
 * it the focus; connecting is left to whoever handles the box. The connection's state starts and
 * stops the browsing.
 */
#include "ui/host_list.h"

#include "net/connection.h"
#include "net/lan_service.h"
#include "protocol/peer_text.h"
#include "ui/texts.h"

#include <QAbstractItemView>
#include <QAction>
#include <QCompleter>
#include <QKeyEvent>
#include <QLineEdit>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QStyle>

#include <string_view>

namespace ui {
namespace {

// The address a row puts in the box; its display text is the whole row.
constexpr int AddressRole = Qt::UserRole + 1;

} // namespace

QString hostListRow(const net::FoundHost& host) {
    // Held in a local because the string view below points into its bytes.
    const QByteArray name = host.name.toUtf8();
    const QString shown = QString::fromStdString(
        protocol::isolatedPeerText(std::string_view(name.constData(), std::size_t(name.size()))));
    return texts::lan::hostRow(shown, host.address, host.state == net::HostState::Playing);
}

HostList::HostList(QLineEdit* box, net::Connection& connection)
    : QObject(box), m_box(box), m_port(connection.port()), m_browser(this) {
    box->installEventFilter(this);
    connect(&m_browser, &net::ServiceBrowser::hostsChanged, this, &HostList::refresh);
    connect(&connection, &net::Connection::connectedChanged, this, [this](bool connected) {
        if (connected) {
            m_browser.stop();
        } else {
            m_browser.start();
        }
    });
    // The signal above reports only later changes, so the state at construction is handled here.
    if (!connection.isConnected()) {
        m_browser.start();
    }
}

QStringList HostList::rows() const {
    return m_rows;
}

void HostList::makeList() {
    m_model = new QStandardItemModel(this);
    m_completer = new QCompleter(m_model, this);
    m_completer->setWidget(m_box); // not the box's own completer: typing opens nothing
    m_completer->setCompletionMode(QCompleter::UnfilteredPopupCompletion);
    m_completer->setCompletionRole(AddressRole);
    m_completer->setMaxVisibleItems(MaxVisibleRows);
    // The index comes from the completer's own completion model, which passes the address role
    // through, so the handler can read it directly.
    connect(m_completer, qOverload<const QModelIndex&>(&QCompleter::activated), this,
            &HostList::choose);
    // Return on a row chooses it and goes no further: the completer would hand the key to the box
    // first, whose Return connects to what the box held before.
    m_completer->popup()->installEventFilter(this);

    m_button = m_box->addAction(m_box->style()->standardIcon(QStyle::SP_ArrowDown),
                                QLineEdit::TrailingPosition);
    m_button->setObjectName(QStringLiteral("hostListButton"));
    m_button->setToolTip(texts::lan::ListButton);
    connect(m_button, &QAction::triggered, this, &HostList::open);
}

void HostList::refresh() {
    QStringList rows;
    QStringList addresses;
    for (const net::FoundHost& host : m_browser.hosts()) {
        if (host.port == m_port) {
            rows << hostListRow(host);
            addresses << host.address;
        }
    }
    // Unchanged rows leave an open popup and its selected row alone, since the rebuild below would
    // reset both.
    if (rows == m_rows) {
        return;
    }
    m_rows = rows;
    // The model, completer and button are made together, so one null check stands for all three.
    if (m_model == nullptr && !rows.isEmpty()) {
        makeList();
    }
    if (m_model != nullptr) {
        m_model->clear();
        for (qsizetype i = 0; i < rows.size(); ++i) {
            auto* row = new QStandardItem(rows[i]); // owned by the model
            row->setData(addresses[i], AddressRole);
            row->setEditable(false);
            m_model->appendRow(row);
        }
        m_button->setVisible(!rows.isEmpty());
        if (rows.isEmpty()) {
            m_completer->popup()->hide();
        }
    }
    // Comes last, so a listener finds the rows, model and button already in agreement.
    emit rowsChanged();
}

void HostList::open() {
    if (m_rows.isEmpty() || m_completer == nullptr) {
        return;
    }
    m_completer->setCompletionPrefix(QString());
    // As wide as the rows need, the box's width at least; below the box, as a completer opens.
    QAbstractItemView* popup = m_completer->popup();
    // With a box 200 wide, rows needing 260, a scroll bar of 16 and a frame of 1, the popup is
    // max(200, 260 + 16 + 2) = 278 wide.
    const int width = std::max(m_box->width(), popup->sizeHintForColumn(0) +
                                                   popup->verticalScrollBar()->sizeHint().width() +
                                                   2 * popup->frameWidth());
    m_completer->complete(QRect(0, 0, width, m_box->height()));
}

void HostList::choose(const QModelIndex& index) {
    const QString address = index.data(AddressRole).toString();
    // An invalid index yields an empty string, and the typed text then stays.
    if (!address.isEmpty()) {
        m_box->setText(address);
        m_box->setFocus();
    }
}

bool HostList::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress || m_completer == nullptr) {
        return false; // before the first host there is no list to open
    }
    const auto* key = static_cast<QKeyEvent*>(event);
    QAbstractItemView* popup = m_completer->popup();
    // Once the popup is open, Down is left to it for moving between rows.
    if (watched == m_box && key->key() == Qt::Key_Down && !popup->isVisible() &&
        !m_rows.isEmpty()) {
        open();
        return true;
    }
    // Qt runs the filter installed last first, so this one sees the key before the completer's
    // own. With no row selected, Return just closes the popup.
    if (watched == popup && (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)) {
        const QModelIndex current = popup->currentIndex();
        popup->hide();
        if (current.isValid()) {
            choose(current);
        }
        return true;
    }
    return false;
}

} // namespace ui
