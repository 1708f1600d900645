/*
 * Checks how secrets are turned into stored text and back. protect gives "dpapi:" followed by
 * Base64, and unprotect reads that form as well as "plain:" values, with read_base64 tested on its
 * own for its tolerance. The two directions fail differently: unprotect answers an unreadable
 * value with an empty string, while protect throws ProtectError. Outside Windows the result also
 * depends on a key file in the data folder, made by the first protect, so each test that protects
 * something opens its own DataFolder first.
 */
#include "app/config.h"
#include "app/secure.h"
#include "data_folder.h"

#include <QFileDevice>
#include <QtTest>

#ifndef Q_OS_WIN
#include <sys/stat.h>
#endif

using namespace parlune::app;

namespace {
// Builds an unsealed "plain:" value. It takes raw bytes rather than a QString so that the tests
// can store invalid UTF-8.
QString plain(const QByteArray& bytes) {
    return QStringLiteral("plain:") + QString::fromLatin1(bytes.toBase64());
}
}  // namespace

class TestSecure : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void round_trip_data();
    void round_trip();
    void stored_form_is_ascii_dpapi();
    void unreadable_forms_data();
    void unreadable_forms();
    void lenient_base64_data();
    void lenient_base64();
    void damaged_values_give_nothing();
    void breaks_inside_base64_change_nothing();
    void key_file_readable_by_user_only();
    void value_from_another_key_file();
    void broken_key_file();
};

void TestSecure::round_trip_data() {
    QTest::addColumn<QString>("secret");
    QTest::newRow("pin") << QStringLiteral("4821");
    QTest::newRow("one char") << QStringLiteral("0");
    QTest::newRow("accents") << QStringLiteral("éàü ç");
    QTest::newRow("arabic digits") << QStringLiteral("٤٨٢١");
    QTest::newRow("emoji") << QStringLiteral("\U0001F600 pin");
    QTest::newRow("long") << QString(500, u'x');
    // QStringLiteral takes its length from the literal, so the NUL does not end the string: all
    // five characters must come back, "c" included.
    QTest::newRow("controls") << QStringLiteral("a\nb\0c");
}

void TestSecure::round_trip() {
    QFETCH(QString, secret);
    DataFolder df;
    const QString stored = protect(secret);
    QCOMPARE(unprotect(stored), secret);
    if (secret.size() >= 4)
        QVERIFY(!stored.contains(secret));  // short ones may occur in Base64 by chance
}

void TestSecure::stored_form_is_ascii_dpapi() {
    DataFolder df;
    const QString a = protect(QStringLiteral("عربي 1234"));
    QVERIFY(a.startsWith(QStringLiteral("dpapi:")));
    for (const QChar c : a)
        QVERIFY(c.unicode() < 0x80);
    // The prefix "dpapi:" is six characters long; what follows it must be readable Base64.
    QVERIFY(read_base64(QStringView(a).mid(6)));
    // Decoding and encoding again gives the same text only if the stored form already has full
    // padding and no foreign characters.
    QCOMPARE(QByteArray::fromBase64(a.mid(6).toLatin1()).toBase64(),
             a.mid(6).toLatin1());  // padded, no breaks
}

void TestSecure::unreadable_forms_data() {
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("secret");
    QTest::newRow("empty") << QString() << QString();
    // A PIN without a prefix is not taken as it stands; it reads as nothing, like any unknown
    // form.
    QTest::newRow("clear pin") << QStringLiteral("4821") << QString();
    QTest::newRow("plain nothing") << QStringLiteral("plain:") << QString();
    QTest::newRow("plain pin") << plain("4821") << QStringLiteral("4821");
    QTest::newRow("plain non-ascii") << plain(QStringLiteral("é٤").toUtf8()) << QStringLiteral("é٤");
    // The byte FF never occurs in UTF-8. The whole value is refused, rather than keeping the valid
    // "4" or putting in a replacement character.
    QTest::newRow("plain bad utf-8") << plain("\xff\x34") << QString();
    // D8 announces a two-byte character whose second byte is missing.
    QTest::newRow("plain cut utf-8") << plain("12\xd8") << QString();
    QTest::newRow("plain encoded surrogate") << plain("\xed\xa0\x80") << QString();
    // C0 B1 is a two-byte spelling of "1", which UTF-8 allows only as the single byte 31.
    QTest::newRow("plain overlong") << plain("\xc0\xb1") << QString();
    // A leading byte order mark belongs to the secret and is not stripped. The literal is split
    // because "\xbf1" would be read as one longer hexadecimal escape.
    QTest::newRow("plain bom kept") << plain(
                                           "\xef\xbb\xbf"
                                           "1")
                                    << QStringLiteral("\uFEFF1");
    QTest::newRow("space before prefix") << QStringLiteral(" ") + plain("4821") << QString();
    // mid(6) drops the lower-case prefix, so the data is valid and only the capitals can cause the
    // refusal.
    QTest::newRow("capital prefix") << QStringLiteral("PLAIN:") + plain("4821").mid(6) << QString();
    QTest::newRow("capital dpapi") << QStringLiteral("DPAPI:MTIzNA==") << QString();
    QTest::newRow("dpapi nothing") << QStringLiteral("dpapi:") << QString();
    // This is correct Base64, but the four bytes it holds were never sealed.
    QTest::newRow("dpapi garbage") << QStringLiteral("dpapi:MTIzNA==") << QString();
    QTest::newRow("dpapi not base64") << QStringLiteral("dpapi:M") << QString();
    QTest::newRow("other prefix") << QStringLiteral("secret:MTIzNA==") << QString();
}

void TestSecure::unreadable_forms() {
    QFETCH(QString, stored);
    QFETCH(QString, secret);
    DataFolder df;
    protect(QStringLiteral("x"));  // a key exists, so "dpapi:" values really are tried
    QCOMPARE(unprotect(stored), secret);
}

// Characters of ASCII outside the Base64 alphabet are skipped, and reading stops once padding
// completes a group. The ok column separates a refusal from a valid but empty result.
void TestSecure::lenient_base64_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("plain") << "MTIzNA==" << true << QByteArray("1234");
    QTest::newRow("no padding needed") << "MTIz" << true << QByteArray("123");
    QTest::newRow("one pad") << "QUI=" << true << QByteArray("AB");
    QTest::newRow("empty") << "" << true << QByteArray();
    QTest::newRow("blanks and breaks") << " MT Iz\r\nNA =\t=" << true << QByteArray("1234");
    QTest::newRow("punctuation skipped") << "M.T-I_z!N*A==" << true << QByteArray("1234");
    QTest::newRow("data after the end ignored") << "MTIzNA==QUJD" << true << QByteArray("1234");
    QTest::newRow("garbage after the end") << "QQ==!!??" << true << QByteArray("A");
    // A pad with no data before it completes nothing and is skipped, which leaves "QQ==".
    QTest::newRow("pad too early skipped") << "=QQ==" << true << QByteArray("A");
    QTest::newRow("lone pads between data") << "M=T=I=z=" << true << QByteArray("12");
    // One pad after two characters completes nothing: the data goes on past it.
    QTest::newRow("pad inside the data") << "MT=IzNA=QQ" << true << QByteArray("1234\x04\x10");
    QTest::newRow("missing padding") << "MTIzNA" << false << QByteArray();
    // NA is two characters of a group and needs two pads, so a single one leaves the group open.
    QTest::newRow("one pad short") << "MTIzNA=" << false << QByteArray();
    QTest::newRow("one char over") << "MTIzN" << false << QByteArray();
    QTest::newRow("single char") << "Q" << false << QByteArray();
    // One character carries only 6 bits, less than a byte, so no amount of padding can complete
    // it.
    QTest::newRow("pad after one char") << "Q===" << false << QByteArray();
    // Outside ASCII the tolerance ends: the text is refused even though the letter stands after
    // the finished data, where ASCII junk is ignored.
    QTest::newRow("non-ascii") << QStringLiteral("MTIzNA==é") << false << QByteArray();
    QTest::newRow("arabic digit") << QStringLiteral("MTI٣NA==") << false << QByteArray();
    QTest::newRow("only junk") << "!!! ..." << true << QByteArray();
}

void TestSecure::lenient_base64() {
    QFETCH(QString, text);
    QFETCH(bool, ok);
    QFETCH(QByteArray, bytes);
    const auto r = read_base64(text);
    // A failing comparison leaves the function, so the result is dereferenced below only when it
    // holds a value.
    QCOMPARE(r.has_value(), ok);
    if (ok)
        QCOMPARE(*r, bytes);
}

void TestSecure::damaged_values_give_nothing() {
    DataFolder df;
    const QString stored = protect(QStringLiteral("4821"));
    // Cut short by one group of four: still Base64, but the sealed bytes are incomplete.
    QString cut = stored.left(stored.size() - 4);
    QCOMPARE(unprotect(cut), QString());
    // One character less leaves the last group incomplete, so this already fails as Base64.
    QCOMPARE(unprotect(stored.chopped(1)), QString());
    // The prefix and two whole groups remain: good Base64, but only six bytes of sealed data.
    cut = stored.left(6 + 8);
    QCOMPARE(unprotect(cut), QString());
    // One byte changed in the sealed bytes.
    QByteArray raw = QByteArray::fromBase64(stored.mid(6).toLatin1());
    // Flipping one bit keeps the length and the Base64 valid, so only a check of the sealed bytes
    // themselves can notice the change.
    raw[raw.size() - 1] = char(raw[raw.size() - 1] ^ 0x01);
    QCOMPARE(unprotect(QStringLiteral("dpapi:") + QString::fromLatin1(raw.toBase64())), QString());
}

void TestSecure::breaks_inside_base64_change_nothing() {
    DataFolder df;
    const QString stored = protect(QStringLiteral("4821"));
    QString broken = stored;
    // Works from the end backwards so that an insertion does not shift the places still to come,
    // and stops above 6 to keep the prefix whole. Steps of 5 switch between odd and even, so line
    // breaks and blanks alternate.
    for (qsizetype i = stored.size() - 4; i > 6; i -= 5)
        broken.insert(i, i % 2 ? u'\n' : u' ');
    QVERIFY(broken != stored);
    QCOMPARE(unprotect(broken), QStringLiteral("4821"));
    QCOMPARE(unprotect(QStringLiteral("plain:MTIz\nNA==")), QStringLiteral("1234"));
}

#ifndef Q_OS_WIN
void TestSecure::key_file_readable_by_user_only() {
    DataFolder df;
    const QString key = df.file(QLatin1String(kKeyFileName));
    QVERIFY(!QFile::exists(key));
    QCOMPARE(unprotect(QStringLiteral("dpapi:MTIzNA==")), QString());
    QVERIFY(!QFile::exists(key));  // reading makes no key
    protect(QStringLiteral("4821"));
    struct stat st {};
    QCOMPARE(::stat(key.toLocal8Bit().constData(), &st), 0);
    QCOMPARE(int(st.st_mode & 0777), 0600);
    // The key is 32 bytes long; broken_key_file uses one of 31 to go just below that.
    QCOMPARE(QFileInfo(key).size(), qint64(32));
    const QByteArray k1 = read_all(key);
    protect(QStringLiteral("1111"));
    QCOMPARE(read_all(key), k1);  // the key is made once
    // No file under the ".new" name may remain beside the finished key.
    QVERIFY(!QFile::exists(key + QStringLiteral(".new")));
}

void TestSecure::value_from_another_key_file() {
    // Declared outside the block so the stored text outlives the first data folder and its key.
    QString stored;
    {
        DataFolder first;
        stored = protect(QStringLiteral("4821"));
        QCOMPARE(unprotect(stored), QStringLiteral("4821"));
    }
    DataFolder second;
    QCOMPARE(unprotect(stored), QString());  // no key here at all
    protect(QStringLiteral("other"));
    QCOMPARE(unprotect(stored), QString());  // a different key
}

void TestSecure::broken_key_file() {
    DataFolder df;
    const QString stored = protect(QStringLiteral("4821"));
    const QString key = df.file(QLatin1String(kKeyFileName));
    // One byte short of a full key.
    QVERIFY(write_all(key, QByteArray(31, 'k')));
    QCOMPARE(unprotect(stored), QString());
    // A damaged key makes protect fail; it is not quietly replaced by a new one.
    QVERIFY_THROWS_EXCEPTION(ProtectError, protect(QStringLiteral("4821")));
    try {
        // Called a second time to reach the message. The try block alone would pass if nothing
        // were thrown, which the line above rules out.
        protect(QStringLiteral("4821"));
    } catch (const ProtectError& e) {
        QCOMPARE(QString::fromUtf8(e.what()), QStringLiteral("DPAPI a echoue"));
    }
    // A failed protection leaves the stored PINs as they were.
    Settings s;
    // Puts the sealed value into the settings directly, since set_pin would itself need the key
    // that is now broken.
    s.update([&](SettingsData& d) { d.modem_pins = {{QStringLiteral("A"), stored}}; });
    QVERIFY_THROWS_EXCEPTION(ProtectError, s.set_pin(QStringLiteral("A"), QStringLiteral("1")));
    // set_pin has to protect the new PIN before it touches the list; the other order would lose
    // the old entry on failure.
    QCOMPARE(s.get(&SettingsData::modem_pins).value(0).second, stored);
}
#else
// Windows keeps PINs with its own data protection: there is no key file.
void TestSecure::key_file_readable_by_user_only() {
    QSKIP("no key file on Windows: PINs are kept with Windows data protection");
}
// The class declares these slots on every platform, so each needs a body here too.
void TestSecure::value_from_another_key_file() {
    QSKIP("no key file on Windows: PINs are kept with Windows data protection");
}
void TestSecure::broken_key_file() {
    QSKIP("no key file on Windows: PINs are kept with Windows data protection");
}
#endif

#include "test_secure.moc"
QTEST_GUILESS_MAIN(TestSecure)
