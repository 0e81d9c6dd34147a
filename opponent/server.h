// The opponent's network side: a TCP listener that plays one independent Session per accepted
// connection. Every rule of the game lives in Session; this class only moves bytes and keeps time.
#pragma once

#include "net/pacing.h"
#include "net/port.h"

#include <QHostAddress>
#include <QObject>
#include <QString>
#include <QTcpServer>

#include <chrono>
#include <cstdint>
#include <optional>
#include <unordered_set>

namespace opponent {

struct ServerOptions {
    QHostAddress address = QHostAddress::Any; // every IPv4 and IPv6 address
    quint16 port = net::ServerPort;           // the port the client connects to
    std::optional<std::uint64_t> seed;        // fixed: reproducible fleets and shots
    std::chrono::milliseconds think{700};     // before each shot, so that a person can follow
    // Between "Wait", "Ready" and our board; tests shorten it.
    std::chrono::milliseconds gap = net::OpeningGap;
    std::chrono::milliseconds idle{std::chrono::minutes(10)}; // no traffic this long: closed
    int maxGames = 64;
    // A whole game writes under a kilobyte; more than this unsent means the client stopped reading.
    qint64 maxUnsent = 64 * 1024;
};

class Server : public QObject {
    Q_OBJECT
public:
    explicit Server(ServerOptions options, QObject* parent = nullptr);
    ~Server() override;

    bool listen();
    QAbstractSocket::SocketError serverError() const { return m_listener.serverError(); }
    QString errorString() const { return m_listener.errorString(); }
    quint16 port() const { return m_listener.serverPort(); }
    // Games being played: a closed game stops counting at once, before its object goes.
    int activeGames() const { return m_playing; }

signals:
    // One line for each game that ended: the peer, the result and the shots of each side.
    void gameFinished(const QString& line);
    // Diagnostics for --verbose: connections, messages, closes.
    void logged(const QString& line);
    void gameClosed();

private:
    class Game;
    friend class Game;

    void acceptAll();
    void ended(Game* game);
    void forget(Game* game);
    std::uint64_t nextSeed();

    ServerOptions m_options;
    QTcpServer m_listener;
    std::unordered_set<Game*> m_live; // owned as children; listed to end them before our members
    int m_playing = 0;
    std::uint64_t m_accepted = 0;
};

} // namespace opponent
