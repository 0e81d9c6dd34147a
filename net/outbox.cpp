#include "net/outbox.h"

#include "net/tcp_socket.h"

namespace net {

Outbox::Outbox(TcpSocket* socket, std::chrono::milliseconds gap, qint64 maxUnsent, QObject* parent)
    : QObject(parent), m_socket(socket), m_gap(gap), m_maxUnsent(maxUnsent), m_gapTimer(this) {
    m_gapTimer.setSingleShot(true);
    // A coarse timer may fire up to 5 % early, and the gap is a least time.
    m_gapTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_gapTimer, &QTimer::timeout, this, &Outbox::writeNext);
}

void Outbox::send(const std::vector<std::string>& writes) {
    if (m_socket == nullptr) {
        return;
    }
    for (const std::string& w : writes) {
        if (!w.empty()) {
            m_queue.push_back(w);
        }
    }
    if (!m_queue.empty() && !m_gapTimer.isActive()) {
        m_gapTimer.start(0);
    }
}

void Outbox::writeNext() {
    if (m_queue.empty() || m_socket == nullptr) {
        m_queue.clear();
        return;
    }
    const std::string bytes = std::move(m_queue.front());
    m_queue.pop_front();
    emit written(bytes);
    m_socket->write(bytes);
    if (m_socket->bytesToWrite() > m_maxUnsent) {
        emit stalled();
        return;
    }
    // Out now, so that the next write cannot join this one in the same segment.
    m_socket->flush();
    m_gapTimer.start(m_gap);
}

void Outbox::release() {
    m_queue.clear();
    m_gapTimer.stop();
    m_socket = nullptr;
}

} // namespace net
