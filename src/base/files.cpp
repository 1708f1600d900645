#include "base/files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtGlobal>

#ifdef Q_OS_WIN
#include "base/win32/win32.h"
#else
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
    const QFileInfo info(target);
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
        const auto failed = replace_file(temp, target);
        if (!failed)
            return;
        cause = *failed;
    }
    file.remove();
    throw FileWriteError(target, cause);
}

}  // namespace parlune::base
