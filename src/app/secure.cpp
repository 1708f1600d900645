#include "app/secure.h"

#include "app/config.h"

#include <QStringDecoder>
#include <QtGlobal>

#ifdef Q_OS_WIN
#include "base/win32/win32.h"
#else
#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <filesystem>
#include <mutex>
#endif

namespace parlune::app {

namespace {

int base64_value(char16_t c) {
    if (c >= u'A' && c <= u'Z')
        return c - u'A';
    if (c >= u'a' && c <= u'z')
        return c - u'a' + 26;
    if (c >= u'0' && c <= u'9')
        return c - u'0' + 52;
    if (c == u'+')
        return 62;
    if (c == u'/')
        return 63;
    return -1;
}

// Strict UTF-8: any malformed sequence makes the whole text unreadable; a leading BOM is kept.
std::optional<QString> strict_utf8(const QByteArray& bytes) {
    QStringDecoder dec(QStringDecoder::Utf8,
                       QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    QString text = dec.decode(bytes);
    if (dec.hasError())
        return std::nullopt;
    return text;
}

}  // namespace

std::optional<QByteArray> read_base64(QStringView text) {
    QByteArray out;
    out.reserve(text.size() * 3 / 4 + 3);
    int quad = 0;  // position inside the current group of four
    int pads = 0;
    unsigned left = 0;
    // A non-ASCII character anywhere, even after the end of the data, makes the text unreadable.
    for (const QChar ch : text)
        if (ch.unicode() > 0x7F)
            return std::nullopt;
    for (const QChar ch : text) {
        const char16_t c = ch.unicode();
        if (c == u'=') {
            // A pad counts only once two characters of the group are there; the one that completes
            // the group ends the reading, and whatever follows is ignored.
            if (quad >= 2 && quad + ++pads >= 4)
                return out;
            continue;
        }
        const int v = base64_value(c);
        if (v < 0)
            continue;
        pads = 0;  // a pad followed by data completed nothing
        switch (quad) {
            case 0:
                left = unsigned(v);
                quad = 1;
                break;
            case 1:
                out.append(char((left << 2) | (unsigned(v) >> 4)));
                left = unsigned(v) & 0x0F;
                quad = 2;
                break;
            case 2:
                out.append(char((left << 4) | (unsigned(v) >> 2)));
                left = unsigned(v) & 0x03;
                quad = 3;
                break;
            default:
                out.append(char((left << 6) | unsigned(v)));
                left = 0;
                quad = 0;
                break;
        }
    }
    if (quad != 0)
        return std::nullopt;
    return out;
}

#ifdef Q_OS_WIN

QByteArray _dpapi(const QByteArray& data, bool protect) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(data.constData());
    const base::win32::Bytes in(bytes, bytes + data.size());
    const auto out = protect ? base::win32::protect_data(in) : base::win32::unprotect_data(in);
    if (!out)
        throw ProtectError();
    return QByteArray(reinterpret_cast<const char*>(out->data()), qsizetype(out->size()));
}

#else

namespace {

using Key = std::array<unsigned char, crypto_secretbox_KEYBYTES>;

struct KeyHolder {
    Key key{};
    ~KeyHolder() { sodium_memzero(key.data(), key.size()); }
};

std::mutex g_key_mutex;  // one creation of the key file at a time

void init_sodium() {
    static const int rc = sodium_init();
    if (rc < 0)
        throw ProtectError();
}

std::filesystem::path key_path() {
    return std::filesystem::path((data_dir() + u'/' + QLatin1String(kKeyFileName)).toStdU16String());
}

// The key of the file; false when there is no key file. Throws on a file that cannot serve as a key.
bool read_key(const std::filesystem::path& path, Key& key) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT)
            return false;
        throw ProtectError();
    }
    struct stat st {};
    bool good = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size == off_t(key.size());
    size_t got = 0;
    while (good && got < key.size()) {
        const ssize_t n = ::read(fd, key.data() + got, key.size() - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            good = false;
        else
            got += size_t(n);
    }
    ::close(fd);
    if (!good)
        throw ProtectError();
    return true;
}

// Makes a new random key readable only by the user. The file appears whole or not at all:
// written under another name, then linked into place without replacing a key made meanwhile.
void create_key(const std::filesystem::path& path, Key& key) {
    randombytes_buf(key.data(), key.size());
    std::filesystem::path tmp = path;
    tmp += ".new";
    ::unlink(tmp.c_str());
    const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        throw ProtectError();
    bool good = ::fchmod(fd, 0600) == 0;
    size_t put = 0;
    while (good && put < key.size()) {
        const ssize_t n = ::write(fd, key.data() + put, key.size() - put);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            good = false;
        else
            put += size_t(n);
    }
    good = good && ::fsync(fd) == 0;
    good = ::close(fd) == 0 && good;
    if (good && ::link(tmp.c_str(), path.c_str()) != 0) {
        good = false;
        if (errno == EEXIST) {
            ::unlink(tmp.c_str());
            if (read_key(path, key))
                return;
        }
    }
    ::unlink(tmp.c_str());
    if (!good)
        throw ProtectError();
}

}  // namespace

QByteArray _dpapi(const QByteArray& data, bool protect) {
    try {
        init_sodium();
        KeyHolder holder;
        {
            std::lock_guard lock(g_key_mutex);
            const auto path = key_path();
            if (!read_key(path, holder.key)) {
                if (!protect)
                    throw ProtectError();  // nothing was ever sealed here
                create_key(path, holder.key);
            }
        }
        const auto* in = reinterpret_cast<const unsigned char*>(data.constData());
        if (protect) {
            QByteArray out(qsizetype(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES) + data.size(),
                           Qt::Uninitialized);
            auto* nonce = reinterpret_cast<unsigned char*>(out.data());
            randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
            crypto_secretbox_easy(nonce + crypto_secretbox_NONCEBYTES, in, size_t(data.size()), nonce,
                                  holder.key.data());
            return out;
        }
        constexpr qsizetype head = crypto_secretbox_NONCEBYTES;
        if (data.size() < head + qsizetype(crypto_secretbox_MACBYTES))
            throw ProtectError();
        QByteArray out(data.size() - head - qsizetype(crypto_secretbox_MACBYTES), Qt::Uninitialized);
        if (crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(out.data()), in + head,
                                       size_t(data.size() - head), in, holder.key.data()) != 0)
            throw ProtectError();
        return out;
    } catch (const ProtectError&) {
        throw;
    } catch (...) {
        // A data folder that cannot be made is a refusal like any other.
        throw ProtectError();
    }
}

#endif

QString protect(const QString& secret) {
    const QByteArray sealed = _dpapi(secret.toUtf8(), true);
    return QLatin1String(kPrefixDpapi) + QString::fromLatin1(sealed.toBase64());
}

QString unprotect(const QString& stored) noexcept {
    try {
        const QLatin1String dpapi(kPrefixDpapi), plain(kPrefixPlain);
        if (stored.startsWith(dpapi)) {
            const auto bytes = read_base64(QStringView(stored).mid(dpapi.size()));
            if (!bytes)
                return QString();
            QByteArray clear = _dpapi(*bytes, false);
            auto text = strict_utf8(clear);
            clear.fill('\0');
            return text.value_or(QString());
        }
        if (stored.startsWith(plain)) {
            const auto bytes = read_base64(QStringView(stored).mid(plain.size()));
            if (!bytes)
                return QString();
            return strict_utf8(*bytes).value_or(QString());
        }
    } catch (...) {
        // Whatever cannot be read yields no secret.
    }
    return QString();
}

}  // namespace parlune::app
