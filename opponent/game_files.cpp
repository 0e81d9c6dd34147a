#include "opponent/game_files.h"

#include "opponent/session.h"
#include "protocol/saved_text.h"
#include "store/atomic_file.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <optional>
#include <string>
#include <utility>

namespace opponent {

namespace {

const QString Suffix = QStringLiteral(".game");
// The file's line after the game's: the client's address.
const std::string AddressKey = "address";

// The number a game file's name gives, "17.game" -> 17; none for any other name.
std::optional<std::uint64_t> numberOfName(const QString& name) {
    if (!name.endsWith(Suffix)) {
        return std::nullopt;
    }
    const QStringView digits = QStringView(name).chopped(Suffix.size());
    // Up to 18 digits, no sign and no leading zero: every such number fits, and one name is one
    // number.
    if (digits.isEmpty() || digits.size() > 18 || digits.front() == QLatin1Char('0') ||
        !std::all_of(digits.begin(), digits.end(), [](QChar c) { return c.isDigit(); })) {
        return std::nullopt;
    }
    return digits.toULongLong();
}

// What a write cut off by a kill leaves beside a game's file: the new content, not yet renamed
// over the file, under the file's name and six characters of its own ("17.game.AbC123"). The
// file itself still holds the game as it stood before; our shot in that write had not gone out.
bool cutOffWrite(const QString& name) {
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot > 0 && name.size() - dot - 1 == 6 && numberOfName(name.left(dot));
}

std::optional<net::IpAddress> addressIn(const std::string& text) {
    std::size_t from = 0;
    while (from < text.size()) {
        std::size_t end = text.find('\n', from);
        if (end == std::string::npos) {
            end = text.size();
        }
        const protocol::SavedLine line = protocol::splitLine(text.substr(from, end - from));
        if (line.key == AddressKey) {
            return net::IpAddress::parse(QString::fromStdString(line.value));
        }
        from = end + 1;
    }
    return std::nullopt;
}

} // namespace

GameFiles::GameFiles(QString directory, QObject* parent)
    : QObject(parent), m_directory(std::move(directory)) {}

QString GameFiles::pathOf(std::uint64_t number) const {
    return QDir(m_directory).filePath(QString::number(number) + Suffix);
}

void GameFiles::warnOnce(const QString& line) {
    if (!m_failing) {
        emit warned(line); // once, not after every shot, until a write succeeds
    }
    m_failing = true;
}

void GameFiles::save(const Session& game, const net::IpAddress& address) {
    if (!keeps()) {
        return;
    }
    std::string text = game.saved();
    if (text.empty()) {
        remove(game.number());
        return;
    }
    text += AddressKey + ' ' + address.toString().toStdString() + '\n';
    const Written written{std::hash<std::string>{}(text), text.size()};
    const auto known = m_files.find(game.number());
    if (known != m_files.end() && known->second.hash == written.hash &&
        known->second.size == written.size) {
        return; // a "Ready", a close or a flood past the log's limit changes nothing to keep
    }
    if (const QString error =
            store::writeAtomically(pathOf(game.number()), QByteArray::fromStdString(text));
        !error.isEmpty()) {
        warnOnce(error);
        return;
    }
    m_failing = false;
    m_files[game.number()] = written;
}

void GameFiles::remove(std::uint64_t number) {
    if (m_files.erase(number) == 0) {
        return;
    }
    if (const QString error = store::removeFile(pathOf(number)); !error.isEmpty()) {
        emit warned(error);
    }
}

void GameFiles::keepOnly(const std::unordered_set<std::uint64_t>& numbers) {
    std::vector<std::uint64_t> gone;
    for (const auto& [number, written] : m_files) {
        if (!numbers.contains(number)) {
            gone.push_back(number);
        }
    }
    for (const std::uint64_t number : gone) {
        remove(number);
    }
}

std::vector<GameFiles::Restored>
GameFiles::load(int most, const std::function<ai::PlayerOptions(int level)>& optionsFor) {
    std::vector<Restored> restored;
    if (!keeps() || !QFileInfo(m_directory).isDir()) {
        return restored; // a first start: nothing was kept yet
    }
    struct Found {
        QString path;
        std::uint64_t number = 0;
        QDateTime changed;
    };
    std::vector<Found> found;
    QDirIterator entries(m_directory,
                         QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (int seen = 0; entries.hasNext(); ++seen) {
        if (seen == MaxEntries) {
            emit warned(QStringLiteral("%1: more than %2 entries, the rest not read")
                            .arg(m_directory)
                            .arg(MaxEntries));
            break;
        }
        const QString path = entries.next();
        const QFileInfo info = entries.fileInfo();
        if (cutOffWrite(info.fileName()) && info.isFile() && !info.isSymLink()) {
            store::removeFile(path);
            continue;
        }
        const std::optional<std::uint64_t> number = numberOfName(info.fileName());
        if (number) {
            m_next = std::max(m_next, *number + 1); // never a name in use
        }
        if (!number || info.isSymLink() || !info.isFile()) {
            emit warned(QStringLiteral("%1: not a game file, skipped").arg(path));
            continue;
        }
        found.push_back({path, *number, info.lastModified()});
    }
    std::sort(found.begin(), found.end(), [](const Found& a, const Found& b) {
        return std::pair(a.changed, a.number) < std::pair(b.changed, b.number);
    });
    const std::size_t keep = static_cast<std::size_t>(std::max(most, 0));
    if (found.size() > keep) {
        const std::size_t older = found.size() - keep;
        for (std::size_t i = 0; i < older; ++i) {
            if (const QString error = store::removeFile(found[i].path); !error.isEmpty()) {
                emit warned(error);
            }
        }
        emit warned(QStringLiteral("%1: %2 games older than the newest %3 removed")
                        .arg(m_directory)
                        .arg(older)
                        .arg(keep));
        found.erase(found.begin(), found.begin() + static_cast<std::ptrdiff_t>(older));
    }
    for (const Found& file : found) {
        QFile in(file.path);
        if (!in.open(QIODevice::ReadOnly)) {
            emit warned(QStringLiteral("%1: %2, skipped").arg(file.path, in.errorString()));
            continue;
        }
        const QByteArray bytes = in.read(MaxFileBytes + 1);
        if (bytes.size() > MaxFileBytes) {
            emit warned(QStringLiteral("%1: larger than a game's %2 bytes, skipped")
                            .arg(file.path)
                            .arg(MaxFileBytes));
            continue;
        }
        const std::string text = bytes.toStdString();
        std::unique_ptr<Session> game = Session::restored(text, optionsFor);
        const std::optional<net::IpAddress> address = addressIn(text);
        if (!game || !address) {
            emit warned(QStringLiteral("%1: no game to go on with in it, skipped").arg(file.path));
            continue;
        }
        game->setNumber(file.number);
        m_files[file.number] = {std::hash<std::string>{}(text), text.size()};
        restored.push_back({*address, std::move(game)});
    }
    return restored;
}

} // namespace opponent
