#pragma once
// Writing a whole file so that readers see either the old content or the new one, never a part.
#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <functional>
#include <initializer_list>
#include <optional>
#include <stdexcept>

namespace parlune::base {

// A file could not be written or put in place. what() is "<path>: <cause>", the cause in the
// system's words ("No space left on device").
class FileWriteError : public std::runtime_error {
public:
    FileWriteError(const QString& path, const QString& cause);
    const QString& path() const { return path_; }
    const QString& cause() const { return cause_; }

private:
    QString path_;
    QString cause_;
};

// Writes the parts, in order, to a new temporary file beside `target` (created exclusively under a
// unique name "<name>.<random>.tmp" in the same folder, never through a link and never over anything
// found there), closes it and then puts it in place of `target` in one step. The new file keeps the
// replaced file's permissions (on Windows its attributes and access rights). On failure the temporary
// file is removed, `target` is as it was, and FileWriteError names the cause.
// A symbolic link is followed: the file it names is replaced, in its own folder, and the link stays.
// A target that exists and is not a regular file (a folder, a pipe, a device) is refused with the cause
// "not a regular file", and a read-only one with the cause "read-only file", before anything is written.
void write_file_replacing(const QString& target, std::initializer_list<QByteArrayView> parts);
// The same, for content made piece by piece: `produce` hands each piece to the `write` it is given,
// in order, so that the whole never has to be in memory. A failed write throws FileWriteError out of
// `write`; any exception out of `produce` removes the temporary file and reaches the caller, `target`
// as it was.
using WritePiece = std::function<void(QByteArrayView)>;
void write_file_replacing(const QString& target, const std::function<void(const WritePiece& write)>& produce);
inline void write_file_replacing(const QString& target, const QByteArray& bytes) {
    write_file_replacing(target, {QByteArrayView(bytes)});
}

// For tests: `fn` is called on the writing thread with the size of each piece that write_file_replacing
// is about to write, while the object lives (a slow medium, a pause at a chosen point).
class ScopedPieceHook {
public:
    explicit ScopedPieceHook(std::function<void(qsizetype)> fn);
    ~ScopedPieceHook();
    ScopedPieceHook(const ScopedPieceHook&) = delete;
    ScopedPieceHook& operator=(const ScopedPieceHook&) = delete;
};

// Puts the file `from` in place of `to` in one step, replacing an existing `to` (both in one folder).
// The system's cause on failure, none on success.
std::optional<QString> replace_file(const QString& from, const QString& to);

// What a path names. `file_kind` follows links (one that leads nowhere is Missing); `entry_kind` does not
// (a link is Link).
enum class FileKind { Missing, Regular, Folder, Link, Fifo, Socket, Device, Other };
FileKind file_kind(const QString& path);
FileKind entry_kind(const QString& path);
// The kind as the log and the error texts name it (French): "un dossier", "un tube nommé (FIFO)", ...
QString kind_text(FileKind kind);

// Something other than a regular file sits where the program keeps one of its files: it is refused
// rather than opened (opening a pipe would wait for a writer for ever). what() names the file and what
// it is, in French, for the log.
class NotRegularFileError : public std::runtime_error {
public:
    NotRegularFileError(const QString& path, FileKind kind);
    const QString& path() const { return path_; }
    FileKind kind() const { return kind_; }

private:
    QString path_;
    FileKind kind_;
};

// Throws NotRegularFileError unless `path` is missing or a regular file (links followed).
void require_regular_or_missing(const QString& path);

}  // namespace parlune::base
