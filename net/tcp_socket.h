// One TCP connection on a non-blocking descriptor, driven by Qt's event loop through socket
// notifiers: the client's connection to its server, a seat's player, either end of the chat.
//
// What it does is what the game needs of a stream and no more: connect to a numeric address or a
// host name (looked up off the event loop), read what came in slices of at most the read buffer,
// write with a buffer that goes out at the next turn of the loop or at once on flush(), close
// gracefully or at once, and say when the peer closed or the connection broke.
//
// The signals, and the order they come in:
// - connected() once an attempt succeeds; stateChanged() before it, and on every change of state;
// - readyRead() when bytes came in, never from inside a handler of readyRead();
// - disconnected() when a connection that was connected ends, for whatever reason, abort() and
//   close() included; the bytes that came with the peer's close are still there to read;
// - errorOccurred() when an attempt fails or a connection breaks, after its stateChanged().
// Nothing is raised from the destructor.
#pragma once

#include "net/ip_address.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

class QSocketNotifier;

namespace net {

class TcpSocket : public QObject {
    Q_OBJECT
public:
    enum class State : std::uint8_t {
        Unconnected,
        HostLookup, // a host name is being looked up
        Connecting,
        Connected,
        Closing, // close() waits for the written bytes to go out
    };
    Q_ENUM(State)
    enum class Error : std::uint8_t {
        ConnectionRefused,
        HostNotFound,
        RemoteHostClosed, // the peer reset the connection
        Network,          // unreachable, timed out by the system, or any other failure
    };
    Q_ENUM(Error)

    explicit TcpSocket(QObject* parent = nullptr);
    // Takes `descriptor`, a connected socket (from accept(2)), as its own: Connected at once.
    // Made non-blocking and close-on-exec here.
    explicit TcpSocket(int descriptor, QObject* parent = nullptr);
    ~TcpSocket() override;

    // Starts connecting and returns at once; whatever the socket held is dropped first, without a
    // signal. `host`: a numeric address, or a name looked up first (HostLookup); each address the
    // name has is tried in turn. A numeric address is handed to the system's connect(2) before
    // this returns. A failure is raised from the event loop, never from here.
    void connectToHost(const QString& host, quint16 port);
    void connectToHost(const IpAddress& address, quint16 port);

    State state() const { return m_state; }
    bool isConnected() const { return m_state == State::Connected; }

    // Bytes read from the system and not yet taken.
    qint64 bytesAvailable() const { return qint64(m_readBuffer.size()); }
    QByteArray read(qint64 maxBytes);
    QByteArray readAll();
    // At most this many bytes are taken from the system before they are read here; the rest wait
    // in the system for a later turn of the loop. At least 1.
    void setReadBufferSize(qint64 bytes);
    qint64 readBufferSize() const { return m_readBufferSize; }
    // Reads from the system now what it holds, as the event loop would: readyRead() and, when the
    // peer has closed, disconnected() are raised from here. False when nothing was there.
    bool readNow();

    // Queues `bytes` to go out at the next turn of the loop; dropped unless connected.
    void write(std::string_view bytes);
    void write(const QByteArray& bytes) {
        write(std::string_view(bytes.constData(), bytes.size()));
    }
    // Hands what is queued to the system now, as much as it takes without waiting; the rest goes
    // when it can. A connection found broken is closed from here, with its signals.
    void flush();
    // Queued and not yet taken by the system.
    qint64 bytesToWrite() const { return qint64(m_writeBuffer.size() - m_written); }

    // Graceful: what is queued goes out first, then the connection closes. Bytes not yet read are
    // dropped, and nothing more is read.
    void close();
    // At once: queued bytes and bytes not read are dropped.
    void abort();

    // TCP_NODELAY: each write goes out as soon as it is handed over. Kept for the connections
    // that follow.
    void setLowDelay(bool on);

    // The peer of the connection, kept after it ends until the next connectToHost().
    IpAddress peerAddress() const { return m_peerAddress; }
    quint16 peerPort() const { return m_peerPort; }
    // -1 when there is none.
    int descriptor() const { return m_descriptor; }

signals:
    void connected();
    void readyRead();
    void disconnected();
    void errorOccurred(net::TcpSocket::Error error);
    void stateChanged(net::TcpSocket::State state);

private:
    struct Lookup;
    // What one read from the system brought.
    struct Intake {
        qint64 bytes = 0;
        bool ended = false; // end of stream, or `error`
        int error = 0;      // errno of a failed read
    };

    // Drops whatever the socket held, silently, for a new attempt at `port`.
    void startOver(quint16 port);
    void setState(State state);
    // Tries the candidates in turn until one is under way; `error`: why the one before failed.
    void connectNext(int error);
    void lookedUp(const std::shared_ptr<Lookup>& lookup, std::vector<IpAddress> found);
    void watch(); // the notifiers of a connected descriptor
    void onWritable();
    void onReadable();
    Intake intake();
    void took(const Intake& intake);
    void announceRead();
    void resumeReading(); // once the read buffer has room again
    bool sendQueued();    // false when the connection was found broken and ended
    void closeNow();
    void failLater(Error error);
    // Ends the connection or attempt now: Unconnected, then stateChanged, errorOccurred (with an
    // error) and, when it was connected, disconnected.
    void end(std::optional<Error> error);
    void release(); // closes the descriptor and the notifiers, silently

    State m_state = State::Unconnected;
    int m_descriptor = -1;
    std::unique_ptr<QSocketNotifier> m_readNotifier;
    std::unique_ptr<QSocketNotifier> m_writeNotifier;
    std::shared_ptr<Lookup> m_lookup;
    std::vector<IpAddress> m_candidates; // the addresses still to try
    quint16 m_port = 0;
    IpAddress m_peerAddress;
    quint16 m_peerPort = 0;
    QByteArray m_readBuffer;
    qint64 m_readBufferSize = 64 * 1024;
    QByteArray m_writeBuffer;
    qsizetype m_written = 0; // of m_writeBuffer, already taken by the system
    bool m_emittingReadyRead = false;
    bool m_readyReadMissed = false; // bytes came while readyRead() was being emitted
    bool m_lowDelay = false;
    // Counts the connections and attempts: a signal, a lookup or a queued failure of an earlier
    // one finds it changed and stops.
    std::uint64_t m_attempt = 0;
};

} // namespace net
