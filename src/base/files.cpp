#include "base/files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QtGlobal>
#include <mutex>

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

#ifndef Q_OS_WIN
FileKind kind_of(mode_t mode) {
    if (S_ISREG(mode))
        return FileKind::Regular;
    if (S_ISDIR(mode))
        return FileKind::Folder;
    if (S_ISLNK(mode))
        return FileKind::Link;
    if (S_ISFIFO(mode))
        return FileKind::Fifo;
    if (S_ISSOCK(mode))
        return FileKind::Socket;
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return FileKind::Device;
    return FileKind::Other;
}
#endif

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

std::mutex g_hook_mutex;
std::function<void(qsizetype)> g_piece_hook;

std::function<void(qsizetype)> piece_hook() {
    std::lock_guard lock(g_hook_mutex);
    return g_piece_hook;
}

// A new, empty file beside `replaced` that nobody else has open: "<name>.<random>.tmp", created exclusively
// (O_EXCL / CREATE_NEW), so that a link, a pipe or a file already at that name is passed over, never
// opened. A new file gets the system's default permissions, as an ordinary new file would.
void create_temporary(QFile& file, const QFileInfo& replaced, const QString& target) {
    constexpr int kAttempts = 100;
    for (int i = 0; i < kAttempts; ++i) {
        const QString tag = QString::number(QRandomGenerator::global()->generate64() & 0xFFFFFFFFFFFFull, 16);
        const QString name =
            replaced.dir().filePath(replaced.fileName() + u'.' + tag + QStringLiteral(".tmp"));
        file.setFileName(name);
        if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered))
            return;
        if (entry_kind(name) == FileKind::Missing)  // not a name taken: the folder refuses
            throw FileWriteError(target, file.errorString());
    }
    throw FileWriteError(target, QStringLiteral("no free temporary file name"));
}

// The replaced file's permission bits on the new one, before it takes the file's place (a 0600 file
// holding protected PINs stays 0600). Windows keeps attributes and access rights in the replace itself.
// A file system without permissions (a FAT stick) refuses; the new file then keeps its own.
void keep_permissions(QFile& file, const QFileInfo& replaced) {
#ifdef Q_OS_WIN
    Q_UNUSED(file)
    Q_UNUSED(replaced)
#else
    struct stat st {};
    if (::stat(QFile::encodeName(replaced.filePath()).constData(), &st) == 0)
        (void)::fchmod(file.handle(), st.st_mode & 0777);
#endif
}

}  // namespace

void write_file_replacing(const QString& target, std::initializer_list<QByteArrayView> parts) {
    write_file_replacing(target, [&parts](const WritePiece& write) {
        for (const QByteArrayView part : parts)
            write(part);
    });
}

void write_file_replacing(const QString& target,
                          const std::function<void(const WritePiece& write)>& produce) {
    const QFileInfo info(linked_file(target));
    // A folder, a pipe or a device is never replaced by a file.
    if (info.exists() && !info.isFile())
        throw FileWriteError(target, QStringLiteral("not a regular file"));
    // Marked read-only by its owner: refused here as Windows refuses it, not silently replaced.
    if (info.exists() && !info.permission(QFileDevice::WriteOwner))
        throw FileWriteError(target, QStringLiteral("read-only file"));
    QFile file;
    create_temporary(file, info, target);
    const QString temp = file.fileName();
    QString cause;
    try {
        if (info.exists())
            keep_permissions(file, info);
        const std::function<void(qsizetype)> hook = piece_hook();
        produce([&](QByteArrayView part) {
            if (hook)
                hook(part.size());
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
    QFile::remove(temp);
    throw FileWriteError(target, cause);
}

ScopedPieceHook::ScopedPieceHook(std::function<void(qsizetype)> fn) {
    std::lock_guard lock(g_hook_mutex);
    g_piece_hook = std::move(fn);
}

ScopedPieceHook::~ScopedPieceHook() {
    std::lock_guard lock(g_hook_mutex);
    g_piece_hook = nullptr;
}

FileKind file_kind(const QString& path) {
#ifdef Q_OS_WIN
    const QFileInfo info(path);
    if (!info.exists())
        return FileKind::Missing;
    return info.isDir() ? FileKind::Folder : info.isFile() ? FileKind::Regular : FileKind::Other;
#else
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return FileKind::Missing;
    return kind_of(st.st_mode);
#endif
}

FileKind entry_kind(const QString& path) {
#ifdef Q_OS_WIN
    if (QFileInfo(path).isSymbolicLink())
        return FileKind::Link;
    return file_kind(path);
#else
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return FileKind::Missing;
    return kind_of(st.st_mode);
#endif
}

QString kind_text(FileKind kind) {
    switch (kind) {
        case FileKind::Missing:
            return QStringLiteral("absent");
        case FileKind::Regular:
            return QStringLiteral("un fichier");
        case FileKind::Folder:
            return QStringLiteral("un dossier");
        case FileKind::Link:
            return QStringLiteral("un lien symbolique");
        case FileKind::Fifo:
            return QStringLiteral("un tube nommé (FIFO)");
        case FileKind::Socket:
            return QStringLiteral("une socket");
        case FileKind::Device:
            return QStringLiteral("un périphérique");
        case FileKind::Other:
            break;
    }
    return QStringLiteral("un objet d'un autre type");
}

NotRegularFileError::NotRegularFileError(const QString& path, FileKind kind)
    : std::runtime_error(QStringLiteral("%1 n'est pas un fichier ordinaire : c'est %2")
                             .arg(QDir::toNativeSeparators(path), kind_text(kind))
                             .toStdString()),
      path_(path),
      kind_(kind) {}

void require_regular_or_missing(const QString& path) {
    const FileKind kind = file_kind(path);
    if (kind != FileKind::Missing && kind != FileKind::Regular)
        throw NotRegularFileError(path, kind);
}

}  // namespace parlune::base
