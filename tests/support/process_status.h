// What the kernel says of a process's memory, for the tests that bound it.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

#include <string_view>

namespace testing {

// A figure of /proc/<pid>/status in kB ("VmRSS", "VmHWM"); `pid` may be "self". -1 when it
// cannot be read.
inline long statusKb(const QString& pid, std::string_view field) {
    QFile f(QStringLiteral("/proc/%1/status").arg(pid));
    if (!f.open(QIODevice::ReadOnly)) {
        return -1;
    }
    const QByteArray name = QByteArray(field.data(), qsizetype(field.size())) + ':';
    for (const QByteArray& line : f.readAll().split('\n')) {
        if (line.startsWith(name)) {
            return line.mid(name.size()).trimmed().split(' ').first().toLong();
        }
    }
    return -1;
}

} // namespace testing
