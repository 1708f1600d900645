#pragma once
// Stored form of secrets (the SIM PINs kept in the settings): "dpapi:" followed by Base64.
// On Windows the bytes are protected by the data protection service for the current user.
// Elsewhere they are sealed with a libsodium secret box under a per-user key file
// ("secret.key", mode 0600, in the data folder), so remembered PINs work there too.
// A clear PIN is never written; "plain:" values are only read.
#include <QByteArray>
#include <QString>
#include <optional>
#include <stdexcept>

namespace parlune::app {

inline constexpr const char* kPrefixDpapi = "dpapi:";
inline constexpr const char* kPrefixPlain = "plain:";

// The protection service refused; what() is "DPAPI a echoue".
class ProtectError : public std::runtime_error {
public:
    ProtectError() : std::runtime_error("DPAPI a echoue") {}
};

// Stored form of a secret, beginning with "dpapi:" and ASCII only. Throws ProtectError.
QString protect(const QString& secret);

// The secret of a stored form; the empty text for anything that cannot be read. Never throws.
QString unprotect(const QString& stored) noexcept;

// Protects (true) or unprotects (false) bytes for the current user. Throws ProtectError.
QByteArray _dpapi(const QByteArray& data, bool protect);

// Lenient Base64: ASCII characters outside the alphabet are skipped, decoding stops at the "="
// that completes a group; an unfinished last group or a non-ASCII character gives none.
std::optional<QByteArray> read_base64(QStringView text);

// Name of the key file of the secret box, inside the data folder (not used on Windows).
inline constexpr const char* kKeyFileName = "secret.key";

}  // namespace parlune::app
