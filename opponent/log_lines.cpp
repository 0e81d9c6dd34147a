/*
 * Turns peer addresses, raw socket bytes and close reasons into text for log lines; the functions
 * keep no state and can be called in any order.
 */
#include "opponent/log_lines.h"

namespace opponent {

QString peerText(const net::IpAddress& address, quint16 port) {
    const QString number = QString::number(port);
    if (address.isV4()) {
        return address.toString() + ':' + number;
    }
    // The brackets keep the port's colon apart from those inside an IPv6 address.
    return '[' + address.toString() + "]:" + number;
}

QString printable(std::string_view bytes) {
    constexpr std::size_t Shown = 120;
    QString text;
    for (std::size_t i = 0; i < bytes.size() && i < Shown; ++i) {
        // Unsigned, so that a byte such as 0xff stays 255 and prints as two hex digits even where
        // char is signed.
        const auto c = static_cast<unsigned char>(bytes[i]);
        if (c >= 0x20 && c < 0x7f) {
            text += QChar(c);
        } else {
            text += QStringLiteral("\\x%1").arg(c, 2, 16, QChar('0'));
        }
    }
    // The limit counts input bytes, not characters written: 120 bytes get no suffix, 121 end in
    // "... (121 bytes)".
    if (bytes.size() > Shown) {
        text += QStringLiteral("... (%1 bytes)").arg(bytes.size());
    }
    return text;
}

QString closeText(net::ServerSeat::Close why) {
    using Close = net::ServerSeat::Close;
    switch (why) {
    case Close::ByPlayer:
        return QStringLiteral("closed by the client");
    case Close::Broken:
        return QStringLiteral("socket error");
    case Close::NotReading:
        return QStringLiteral("not reading");
    case Close::Idle:
        return QStringLiteral("idle too long");
    case Close::NoBoard:
        return QStringLiteral("no board after \"Ready\"");
    case Close::NotItsGame:
        return QStringLiteral("another board than the game kept for its address");
    case Close::Dropped:
        return QStringLiteral("dropped");
    }
    // Reached only by a value outside the cases above, which gives a null string.
    return {};
}

} // namespace opponent
