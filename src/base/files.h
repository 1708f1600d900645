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

// Writes the parts, in order, to a temporary file beside `target` (`temp_name` in the same folder, by
// default the target's name followed by ".tmp"), closes it and then puts it in place of
// `target` in one step. On failure the temporary file is removed, `target` is as it was, and
// FileWriteError names the cause.
// A symbolic link is followed: the file it names is replaced, in its own folder, and the link stays.
// A target that exists and is not a regular file (a folder, a pipe, a device) is refused with the cause
// "not a regular file" before anything is written.
void write_file_replacing(const QString& target, std::initializer_list<QByteArrayView> parts,
                          const QString& temp_name = QString());
// The same, for content made piece by piece: `produce` hands each piece to the `write` it is given,
// in order, so that the whole never has to be in memory. A failed write throws FileWriteError out of
// `write`; any exception out of `produce` removes the temporary file and reaches the caller, `target`
// as it was.
using WritePiece = std::function<void(QByteArrayView)>;
void write_file_replacing(const QString& target, const std::function<void(const WritePiece& write)>& produce,
                          const QString& temp_name = QString());
inline void write_file_replacing(const QString& target, const QByteArray& bytes,
                                 const QString& temp_name = QString()) {
    write_file_replacing(target, {QByteArrayView(bytes)}, temp_name);
}

// Puts the file `from` in place of `to` in one step, replacing an existing `to` (both in one folder).
// The system's cause on failure, none on success.
std::optional<QString> replace_file(const QString& from, const QString& to);

}  // namespace parlune::base
