// The opponent's games on disk, so that a client finds its game again after the program was
// stopped or killed: one file for each game worth keeping for its client's return, in one
// folder, named by the game's number ("17.game"). A file holds the game's text
// (Session::saved()) and the client's address after it, and is replaced whole after each change
// (store::writeAtomically), so that a kill at any instant leaves the last whole game. It goes once
// its game does: ended, expired, or pushed out by the bounds of the kept games.
//
// At the next start the files are read back, each bounded in size and checked whole; a file that
// cannot be read or holds no game to go on with costs one line and is left as it is.
#pragma once

#include "net/ip_address.h"
#include "opponent/ai/computer_player.h"

#include <QObject>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace opponent {

class Session;

class GameFiles : public QObject {
    Q_OBJECT
public:
    // A file larger than any game's text can be (protocol::SavedLog's thousand entries, each at
    // most a board's 200 hex digits) is not ours.
    static constexpr qint64 MaxFileBytes = 512 * 1024;
    // Entries of the folder looked at when reading it back, whatever else it holds.
    static constexpr int MaxEntries = 1024;

    // `directory` empty: nothing is kept.
    explicit GameFiles(QString directory, QObject* parent = nullptr);

    bool keeps() const { return !m_directory.isEmpty(); }
    const QString& directory() const { return m_directory; }
    // The file of the game numbered `number`.
    QString pathOf(std::uint64_t number) const;
    // A number for a new game, above every number read back.
    std::uint64_t nextNumber() { return m_next++; }

    // Writes the file of `game`, played from `address`, when its text changed since the last
    // write, and removes it when nothing is left to keep (the game ended, or was flooded).
    void save(const Session& game, const net::IpAddress& address);
    // Removes the file of the game numbered `number`, if it has one.
    void remove(std::uint64_t number);
    // Removes every file written or read back but those of the games numbered `numbers`.
    void keepOnly(const std::unordered_set<std::uint64_t>& numbers);

    struct Restored {
        net::IpAddress address;
        std::unique_ptr<Session> game;
    };
    // The games in the folder, the one changed longest ago first: at most `most`, the newest;
    // the files of older ones are removed, as the bounds of the kept games would drop them.
    // `optionsFor` gives the computer's options for a game's level.
    std::vector<Restored> load(int most,
                               const std::function<ai::PlayerOptions(int level)>& optionsFor);

signals:
    // A line for standard error: a file that could not be read, written or removed.
    void warned(const QString& line);

private:
    struct Written {
        std::size_t hash = 0; // of the text last written, so that an unchanged game is not
        std::size_t size = 0; // written again
    };
    void warnOnce(const QString& line);

    QString m_directory;
    std::unordered_map<std::uint64_t, Written> m_files; // the files there are, by game number
    std::uint64_t m_next = 1;
    bool m_failing = false; // said once until a write succeeds
};

} // namespace opponent
