#include "base/files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtGlobal>

#ifdef Q_OS_WIN
#include "base/win32/win32.h"
#else
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#endif

namespace parlune::base {

FileWriteError::FileWriteError(const QString& path, const QString& cause)
    : std::runtime_error((path + QStringLiteral(": ") + cause).toStdString()), path_(path), cause_(cause) {}

std::optional<QString> replace_file(const QString& from, const QString& to) {
#ifdef Q_OS_WIN
    const std::wstring source = QDir::toNativeSeparators(from).toStdWString();
    const std::wstring dest = QDir::toNativeSeparators(to).toStdWString();
    if (const std::error_code ec = win32::replace_file(source, dest))
        return qt_error_string(ec.value());  // FormatMessage's text: MinGW's error_category has none
    return std::nullopt;
#else
    if (std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0)
        return std::nullopt;
    return qt_error_string(errno);
#endif
}

namespace {

// Writes all of `bytes`. A short write is followed by another one, which then reports the system's
// error: the first short write alone leaves QFile without one ("Unknown error").
bool write_all(QFile& file, QByteArrayView bytes) {
    const char* p = bytes.data();
    qint64 left = bytes.size();
    while (left > 0) {
        const qint64 n = file.write(p, left);
        if (n <= 0)
            return false;
        p += n;
        left -= n;
    }
    return true;
}

// Links followed at most, as the system's own limit on a path (ELOOP).
constexpr int kMaxLinks = 40;

// What the link `path` names, as the system reads it (relative to the link's own folder); none when
// `path` is no symbolic link.
std::optional<QString> link_target(const QString& path) {
#ifdef Q_OS_WIN
    const QFileInfo info(path);
    if (!info.isSymbolicLink())
        return std::nullopt;
    return info.symLinkTarget();
#else
    const QByteArray native = QFile::encodeName(path);
    struct stat st {};
    if (::lstat(native.constData(), &st) != 0 || !S_ISLNK(st.st_mode))
        return std::nullopt;
    QByteArray buffer(qsizetype(st.st_size > 0 ? st.st_size : 255) + 1, '\0');
    for (;;) {
        const ssize_t n = ::readlink(native.constData(), buffer.data(), size_t(buffer.size()));
        if (n < 0)
            return std::nullopt;
        if (n < buffer.size()) {
            const QString named = QFile::decodeName(buffer.left(n));
            // Not cleaned: ".." after a linked folder is the system's to resolve.
            return named.startsWith(u'/') ? named : QFileInfo(path).path() + u'/' + named;
        }
        buffer.resize(buffer.size() * 2);
    }
#endif
}

// The file a write to `target` replaces: `target` itself or, through its links, the file they name, so
// that a link stays a link and the file it names gets the new content in its own folder.
QString linked_file(const QString& target) {
    QString path = target;
    for (int hops = 0; hops <= kMaxLinks; ++hops) {
        const std::optional<QString> next = link_target(path);
        if (!next)
            return path;
        path = *next;
    }
    throw FileWriteError(target, QStringLiteral("too many levels of symbolic links"));
}

}  // namespace

void write_file_replacing(const QString& target, std::initializer_list<QByteArrayView> parts,
                          const QString& temp_name) {
    write_file_replacing(
        target,
        [&parts](const WritePiece& write) {
            for (const QByteArrayView part : parts)
                write(part);
        },
        temp_name);
}

void write_file_replacing(const QString& target, const std::function<void(const WritePiece& write)>& produce,
                          const QString& temp_name) {
    const QFileInfo info(linked_file(target));
    // A folder, a pipe or a device is never replaced by a file.
    if (info.exists() && !info.isFile())
        throw FileWriteError(target, QStringLiteral("not a regular file"));
    const QString temp =
        info.dir().filePath(temp_name.isEmpty() ? info.fileName() + QStringLiteral(".tmp") : temp_name);
    QFile file(temp);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered))
        throw FileWriteError(target, file.errorString());
    QString cause;
    try {
        produce([&](QByteArrayView part) {
            if (!write_all(file, part)) {
                cause = file.errorString();
                throw FileWriteError(target, cause);
            }
        });
    } catch (...) {
        file.close();
        file.remove();
        throw;
    }
    file.close();
    if (file.error() != QFileDevice::NoError)
        cause = file.errorString();
    if (cause.isEmpty()) {
        const auto failed = replace_file(temp, info.filePath());
        if (!failed)
            return;
        cause = *failed;
    }
    file.remove();
    throw FileWriteError(target, cause);
}

}  // namespace parlune::base
