// Message look-up and the French and Arabic tables.
#include <QRegularExpression>
#include <QSet>
#include <QStringList>
#include <QTest>

#include "i18n/strings.h"
#include "i18n/tables.h"

using parlune::base::MissingKeyError;
using parlune::base::NamedArgs;
namespace i18n = parlune::i18n;

namespace {

// Codes are matched exactly, case and blanks included: row_counts expects no rows for "FR", and
// language_selection expects "AR" and " ar " to select French.
const QString kFr = QStringLiteral("fr");
const QString kAr = QStringLiteral("ar");
// The one key that only French carries: the empty reason code.
const QString kFrenchOnly = QStringLiteral("outcome.reason.");

// Order and repeats are lost in the set, so this serves membership and difference checks only.
// Duplicate keys have to be looked for in the raw rows, as row_counts does.
QSet<QString> keys_of(const i18n::Table& table) {
    QSet<QString> keys;
    for (const auto& row : table)
        keys.insert(row.first);
    return keys;
}

// Scans from the front and returns the first match. An absent key gives a null QString, which a
// caller cannot tell from an empty text; in arabic_placeholders_match_french it simply counts as a
// text without placeholders.
QString text_of(const i18n::Table& table, const QString& key) {
    for (const auto& row : table)
        if (row.first == key)
            return row.second;
    return {};
}

// Collects the names between braces, without the braces: "{n} · {amount}" gives {"n", "amount"}. A
// name used twice counts once, and one with a digit or a capital is not matched at all.
QSet<QString> placeholders(const QString& text) {
    static const QRegularExpression re(QStringLiteral("\\{([a-z_]+)\\}"),
                                       QRegularExpression::UseUnicodePropertiesOption);
    QSet<QString> names;
    // captured(1) is the group inside the braces; captured(0) would return the braces too and
    // never equal a bare name in the known list.
    for (auto it = re.globalMatch(text); it.hasNext();)
        names.insert(it.next().captured(1));
    return names;
}

}  // namespace

// Qt Test runs the private slots in the order declared here and pairs each test with the slot of
// the same name plus "_data", whose rows it runs one at a time. The selected language lives in
// i18n, outside this object, so it outlasts a test: the tests that switch to Arabic count on
// cleanup to put French back.
class I18nTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls this slot by name, once, before the first test. It has to keep this exact
    // name, and so does cleanup.
    void initTestCase();
    void cleanup();

    void row_counts();
    void merge_keeps_order_and_replaces_in_place();
    void resolve_falls_back_on_missing_or_empty_text();
    void same_keys_in_both_languages();
    void keys_are_well_formed();
    void texts_are_not_empty_and_braces_are_placeholders();
    void arabic_placeholders_match_french();
    void prefix_families_are_complete_data();
    void prefix_families_are_complete();
    void typography_rules();

    void language_selection_data();
    void language_selection();
    void lookup_fills_placeholders_only_with_values();
    void missing_key_comes_back_as_itself();
    void missing_value_names_the_placeholder();
    void empty_reason_shows_french_dash();
    void dashboard_type_fallback();
    void routing_texts_with_unused_values();
    void inserted_values_are_not_scanned();
    void counts_agree_data();
    void counts_agree();
    void quoted_rows_data();
    void quoted_rows();
};

// The default language can only be observed here. After the first test, cleanup has called
// set_language, and a French result would no longer show what the module starts with.
void I18nTest::initTestCase() {
    // Nothing has chosen a language yet: French, left to right.
    QCOMPARE(i18n::current_language(), kFr);
    QVERIFY(!i18n::is_rtl());
}

// Called after each test function and after each data row, even when a failed check has returned
// early, so a failure in the middle of an Arabic test does not spill into the next one.
void I18nTest::cleanup() {
    i18n::set_language(kFr);
}

// The totals tie together: 148 + 252 = 400 for French and 148 + 251 = 399 for Arabic. They add up
// only because no key is shared, since a shared key would replace a row instead of adding one.
// Adding a message means raising the console or interface count and the merged count for both
// languages.
void I18nTest::row_counts() {
    QCOMPARE(i18n::interface_rows(kFr).size(), std::size_t(148));
    QCOMPARE(i18n::interface_rows(kAr).size(), std::size_t(148));
    QCOMPARE(i18n::console_rows(kFr).size(), std::size_t(252));
    QCOMPARE(i18n::console_rows(kAr).size(), std::size_t(251));
    QCOMPARE(i18n::table(kFr).size(), 400);
    QCOMPARE(i18n::table(kAr).size(), 399);
    // Asking for the table of an unknown language yields nothing, with no fallback to French. That
    // differs from set_language, which turns an unknown code into French.
    QVERIFY(i18n::table(QStringLiteral("en")).isEmpty());
    QVERIFY(i18n::interface_rows(QStringLiteral("FR")).empty());

    // No key is written twice, and interface and console keys never meet.
    for (const QString& lang : {kFr, kAr}) {
        // The raw rows are read here, not the merged table, because merging replaces a repeated
        // key in place and so would hide the repeat.
        QSet<QString> interface_keys;
        for (const auto& row : i18n::interface_rows(lang)) {
            // The key is a UTF-16 view, a pointer with a length. The length is passed on because a
            // view need not end in a zero, which fromUtf16 would otherwise search for.
            const QString key = QString::fromUtf16(row.key.data(), qsizetype(row.key.size()));
            QVERIFY2(!interface_keys.contains(key), qPrintable(lang + u' ' + key));
            interface_keys.insert(key);
        }
        QSet<QString> console_keys;
        for (const auto& row : i18n::console_rows(lang)) {
            const QString key = QString::fromUtf16(row.key.data(), qsizetype(row.key.size()));
            QVERIFY2(!console_keys.contains(key), qPrintable(lang + u' ' + key));
            // This works because the interface set is already complete when the console rows are
            // read.
            QVERIFY2(!interface_keys.contains(key), qPrintable(lang + u' ' + key));
            console_keys.insert(key);
        }
    }

    // Merged tables: the interface rows first, in their order, then the console rows.
    const i18n::Table& fr = i18n::table(kFr);
    QCOMPARE(fr.first().first, QStringLiteral("app.title"));
    // The interface rows fill indexes 0 to 147, so index 148 is the first console row. A change in
    // the number of interface rows moves this index as well.
    QCOMPARE(fr.at(148).first, QStringLiteral("rc.amount"));
    QCOMPARE(fr.last().first, QStringLiteral("settings.tolerance"));
}

// The second batch repeats "a.two" and brings "b.four". The repeated key keeps index 1 and only
// its text changes, from "2" to "deux"; the new key goes to the end, at index 3.
void I18nTest::merge_keeps_order_and_replaces_in_place() {
    using namespace std::literals;
    const i18n::Row first[] = {{u"a.one"sv, u"1"sv}, {u"a.two"sv, u"2"sv}, {u"a.three"sv, u"3"sv}};
    const i18n::Row second[] = {{u"b.four"sv, u"4"sv}, {u"a.two"sv, u"deux"sv}};
    i18n::MessageTable table;
    table.add(first);
    table.add(second);
    const i18n::Table expected = {{"a.one", "1"}, {"a.two", "deux"}, {"a.three", "3"}, {"b.four", "4"}};
    // The comparison covers order as well as content, so a merge that removed "a.two" and appended
    // it again would fail.
    QCOMPARE(table.rows(), expected);
    QCOMPARE(*table.find(QStringLiteral("a.two")), QStringLiteral("deux"));
    // find wants the whole key. "a." begins three of the stored keys and still gives nullptr.
    QCOMPARE(table.find(QStringLiteral("a.")), nullptr);
}

// The chain under test has three steps: the text in the first table, then the text in the second,
// then the key itself. An empty text counts as missing at both table steps. Local tables are used
// because the real ones hold no empty text to try this with.
void I18nTest::resolve_falls_back_on_missing_or_empty_text() {
    i18n::MessageTable fr;
    fr.add(QStringLiteral("k.both"), QStringLiteral("fr both"));
    fr.add(QStringLiteral("k.fr_only"), QStringLiteral("fr only"));
    fr.add(QStringLiteral("k.empty_ar"), QStringLiteral("fr for empty"));
    fr.add(QStringLiteral("k.empty_fr"), QString());
    i18n::MessageTable ar;
    ar.add(QStringLiteral("k.both"), QStringLiteral("ar both"));
    ar.add(QStringLiteral("k.empty_ar"), QString());
    ar.add(QStringLiteral("k.empty_fr"), QString());

    QCOMPARE(i18n::resolve(ar, fr, QStringLiteral("k.both")), QStringLiteral("ar both"));
    QCOMPARE(i18n::resolve(ar, fr, QStringLiteral("k.fr_only")), QStringLiteral("fr only"));
    QCOMPARE(i18n::resolve(ar, fr, QStringLiteral("k.empty_ar")), QStringLiteral("fr for empty"));
    // The key exists in both tables but is empty in both, so the search runs through the whole
    // chain and ends with the key, just as for "k.none", which neither table has.
    QCOMPARE(i18n::resolve(ar, fr, QStringLiteral("k.empty_fr")), QStringLiteral("k.empty_fr"));
    QCOMPARE(i18n::resolve(ar, fr, QStringLiteral("k.none")), QStringLiteral("k.none"));
    // The same table may be given for both steps.
    QCOMPARE(i18n::resolve(fr, fr, QStringLiteral("k.both")), QStringLiteral("fr both"));
}

// The French-only key is first proved to be in one table and not in the other, then taken out, so
// that the remaining sets must be equal. The set is not const for that reason.
void I18nTest::same_keys_in_both_languages() {
    QSet<QString> fr = keys_of(i18n::table(kFr));
    const QSet<QString> ar = keys_of(i18n::table(kAr));
    QVERIFY(fr.contains(kFrenchOnly));
    QVERIFY(!ar.contains(kFrenchOnly));
    fr.remove(kFrenchOnly);
    // One difference for each direction: fr - ar finds French keys without an Arabic row, ar - fr
    // finds Arabic keys without a French one.
    QCOMPARE(fr - ar, QSet<QString>());
    QCOMPARE(ar - fr, QSet<QString>());
}

// The anchored pattern must cover the whole key: lower-case letters, digits and underscores, in
// parts joined by single dots. The two special keys would fail it, one for ending in a dot and the
// other for its question mark, so they are skipped.
void I18nTest::keys_are_well_formed() {
    static const QRegularExpression re(
        QRegularExpression::anchoredPattern(QStringLiteral("[a-z0-9_]+(\\.[a-z0-9_]+)*")),
        QRegularExpression::UseUnicodePropertiesOption);
    const QSet<QString> special = {QStringLiteral("outcome.reason."), QStringLiteral("outcome.reason.?")};
    const QSet<QString> single_words = {QStringLiteral("cancel"), QStringLiteral("save"),
                                        QStringLiteral("refresh")};
    for (const QString& lang : {kFr, kAr}) {
        QSet<QString> seen_single;
        for (const auto& [key, text] : i18n::table(lang)) {
            if (special.contains(key))
                continue;
            QVERIFY2(re.match(key).hasMatch(), qPrintable(key));
            if (!key.contains(u'.'))
                seen_single.insert(key);
        }
        // Equality works both ways: a new key without a dot fails until it is listed, and a listed
        // word that disappears from either language fails too.
        QCOMPARE(seen_single, single_words);
    }
    // The loop skips the special keys without noticing whether they exist, so the presence of this
    // one needs its own check. The other is checked in same_keys_in_both_languages.
    QVERIFY(keys_of(i18n::table(kFr)).contains(QStringLiteral("outcome.reason.?")));
}

// Well-formed placeholders are cut out of a copy of the text, and a brace that is left over must
// be a stray or belong to a bad name. "{rate} réussies · {amount}" leaves " réussies · " and
// passes, while "{N}" would stay whole and fail.
void I18nTest::texts_are_not_empty_and_braces_are_placeholders() {
    static const QRegularExpression placeholder(QStringLiteral("\\{[a-z_]+\\}"),
                                                QRegularExpression::UseUnicodePropertiesOption);
    // A new placeholder name has to be added here. The list catches a misspelling made alike in
    // both languages, which comparing Arabic with French cannot see.
    const QSet<QString> known = {"n",         "text",   "s",      "date",   "error",    "operator", "context",
                                 "version",   "path",   "code",   "method", "number",   "type",     "online",
                                 "total",     "amount", "result", "time",   "ok",       "ko",       "h",
                                 "rate",      "ago",    "device", "detail", "expected", "actual",   "at",
                                 "threshold", "pid",    "file",   "kind"};
    for (const QString& lang : {kFr, kAr}) {
        for (const auto& [key, text] : i18n::table(lang)) {
            QVERIFY2(!text.isEmpty(), qPrintable(lang + u' ' + key));
            QString rest = text;
            rest.remove(placeholder);
            QVERIFY2(!rest.contains(u'{') && !rest.contains(u'}'), qPrintable(lang + u' ' + key));
            const QSet<QString> names = placeholders(text);
            QVERIFY2((names - known).isEmpty(), qPrintable(lang + u' ' + key));
        }
    }
}

// Sets are compared, so a translation may change the order of placeholders or repeat one, but may
// not drop or invent one. Walking the Arabic rows leaves out the French-only key, which has
// nothing to be compared with.
void I18nTest::arabic_placeholders_match_french() {
    const i18n::Table& fr = i18n::table(kFr);
    for (const auto& [key, ar_text] : i18n::table(kAr)) {
        QCOMPARE(placeholders(ar_text), placeholders(text_of(fr, key)));
    }
}

// Each row is a key prefix and the endings that must exist behind it. The check goes one way only:
// other keys may share the prefix, as "nav.footer" does beside the five codes listed for "nav.".
void I18nTest::prefix_families_are_complete_data() {
    QTest::addColumn<QString>("prefix");
    QTest::addColumn<QStringList>("codes");
    // The prefix is also the name of the data row, so a failure report shows which family is
    // incomplete.
    const auto family = [](const char* prefix, const QStringList& codes) {
        QTest::newRow(prefix) << QString::fromUtf8(prefix) << codes;
    };
    family("modems.state.", {"ready", "busy", "error", "blocked"});
    family("session.state.", {"idle", "awaiting", "closed", "cancelled", "no_response"});
    family("session.kind.", {"menu", "input", "final"});
    family("session.err.", {"modem_busy", "modem_blocked", "generic"});
    family("history.col.",
           {"date", "modem", "operator", "code", "steps", "status", "type", "number", "amount", "result"});
    family("history.status.", {"open", "closed", "cancelled", "no_response", "error", "interrupted"});
    family("vantro.method.", {"normal", "invoice", "international", "offers", "offers_arseli", "offers_1",
                              "offers_2", "balance", "balance_arseli"});
    family("vantro.hint.", {"transfer", "offer_direct", "offer_menu", "balance"});
    family("vantro.go.", {"transfer", "offer_direct", "offer_menu", "balance"});
    family("vantro.note.", {"arseli", "sama", "balance_sama", "balance_arseli"});
    family("vantro.err.", {"number", "amount", "pin", "method", "busy"});
    family("language.", {"fr", "ar"});
    family("rc.result.", {"success", "failed", "review", "pending_sms"});
    family("rc.l.", {"number", "operator", "type", "modem", "code"});
    family("routing.", {"no_operator", "no_modem", "no_sama", "no_arseli", "offline", "pin_problem",
                        "insufficient_balance", "busy", "card_type_unknown"});
    family("routing.blocked.", {"unsupported_operator", "slot_taken", "too_many"});
    family("nav.group.", {"pilot", "ops", "network"});
    family("nav.", {"dashboard", "vantro", "session", "history", "sims"});
    // An ending may itself contain dots: "page." and "session.title" join to "page.session.title".
    family("page.", {"session.title", "session.subtitle", "history.title", "history.subtitle"});
    family("outcome.", {"success", "failed", "review", "pending_sms"});
    family("outcome.banner.", {"success", "failed", "review", "pending_sms", "balance"});
    // The last code is empty, so its key is the bare prefix "outcome.reason.", the one that Arabic
    // does not carry.
    family("outcome.reason.", {"operator_rejected", "operator_success", "offer_delivered", "sms_confirmed",
                               "sms_expected", "sms_failed", "no_clear_success", "no_response", "no_sms",
                               "interrupted", "balance_check", "manual", "?", ""});
    family("history.filter.", {"all", "success", "failed", "review", "pending_sms", "sessions"});
    family("history.resolved.", {"manual", "balance", "sms"});
    family("history.kind.", {"manual", "transfer", "offer_direct", "offer_menu", "balance"});
    family("dash.att.", {"review", "critical", "warning", "offline", "no_modem", "sms", "ok", "review.text",
                         "offline.text", "no_modem.text", "sms.text", "ok.text"});
    family("dash.count.", {"success", "failed", "review", "pending"});
    family("dash.legend.", {"success", "failed", "review", "pending"});
    family("dash.timing.", {"avg", "p90"});
    // This list is shorter than that of "vantro.method." because a type without a text here can
    // take its label from there, as dashboard_type_fallback shows.
    family("dash.type.", {"manual", "offer_menu", "offer_direct"});
    family("time.", {"never", "now", "min", "hour", "day"});
    family("sim.state.", {"blocked", "online", "processing", "offline"});
    family("sim.type.", {"sama", "arseli"});
    family("sim.flag.", {"unknown_balance", "no_pin", "no_number", "offline"});
    family("sim.result.", {"busy", "no_pin", "pin_problem", "unreadable", "not_configured", "error"});
    family("alert.",
           {"low_balance", "balance_deficit", "balance_surplus", "balance_unreadable", "pin_problem"});
    family("alert.pin.", {"wrong", "locked"});
}

// Runs once for each family. The failure message is the full key, and the first missing key ends
// that family's run, so further gaps show only after it is filled.
void I18nTest::prefix_families_are_complete() {
    QFETCH(QString, prefix);
    QFETCH(QStringList, codes);
    const QSet<QString> fr = keys_of(i18n::table(kFr));
    const QSet<QString> ar = keys_of(i18n::table(kAr));
    for (const QString& code : codes) {
        const QString key = prefix + code;
        QVERIFY2(fr.contains(key), qPrintable(key));
        // Without this exemption the family "outcome.reason." would fail on its empty code,
        // although the French text stands in for Arabic there.
        if (key != kFrenchOnly)
            QVERIFY2(ar.contains(key), qPrintable(key));
    }
}

void I18nTest::typography_rules() {
    // French guillemets hold an ordinary space on their inner side.
    for (const auto& [key, text] : i18n::table(kFr)) {
        // The bounds are tested before the neighbour is read. An opening guillemet at the very end
        // or a closing one at the very start therefore fails the rule instead of indexing outside
        // the text. Only U+0020 is accepted, so a no-break space fails.
        for (qsizetype i = 0; i < text.size(); ++i) {
            if (text[i] == u'«')
                QVERIFY2(i + 1 < text.size() && text[i + 1] == u' ', qPrintable(key));
            if (text[i] == u'»')
                QVERIFY2(i > 0 && text[i - 1] == u' ', qPrintable(key));
        }
    }
    // Arabic: ASCII digits, guillemets tight, arrows in reading direction, dinars as "دج".
    static const QRegularExpression indic_digit(QStringLiteral("[\\x{0660}-\\x{0669}\\x{06F0}-\\x{06F9}]"),
                                                QRegularExpression::UseUnicodePropertiesOption);
    // The word boundaries limit the ban to "DA" standing alone; the same two letters inside a
    // longer word pass.
    static const QRegularExpression dinar_latin(QStringLiteral("\\bDA\\b"),
                                                QRegularExpression::UseUnicodePropertiesOption);
    for (const auto& [key, text] : i18n::table(kAr)) {
        // The ranges cover both sets of Arabic digits but not the Arabic percent sign, so "90٪"
        // passes.
        QVERIFY2(!indic_digit.match(text).hasMatch(), qPrintable(key));
        // The opposite of the French rule: a space on the inner side is refused.
        QVERIFY2(!text.contains(QStringLiteral("« ")) && !text.contains(QStringLiteral(" »")),
                 qPrintable(key));
        // The right-pointing arrow is refused; Arabic texts use the left-pointing one, as in "←
        // {text}".
        QVERIFY2(!text.contains(u'→'), qPrintable(key));
        QVERIFY2(!dinar_latin.match(text).hasMatch(), qPrintable(key));
    }
}

// Only the exact code "ar" selects Arabic. Capitals, surrounding blanks, an empty string and an
// unknown code all end in French, without trimming or case folding.
void I18nTest::language_selection_data() {
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("language");
    QTest::newRow("ar") << "ar"
                        << "ar";
    QTest::newRow("fr") << "fr"
                        << "fr";
    QTest::newRow("capitals") << "AR"
                              << "fr";
    QTest::newRow("empty") << ""
                           << "fr";
    QTest::newRow("blanks") << " ar "
                            << "fr";
    QTest::newRow("other") << "en"
                           << "fr";
}

void I18nTest::language_selection() {
    QFETCH(QString, code);
    QFETCH(QString, language);
    // Arabic is set first so that a French result must come from the second call. Starting from
    // French, a set_language that ignored unknown codes would pass unnoticed.
    i18n::set_language(QStringLiteral("ar"));
    i18n::set_language(code);
    QCOMPARE(i18n::current_language(), language);
    QCOMPARE(i18n::is_rtl(), language == kAr);
}

// Without values, or with an empty set of them, the text comes back with its braces. Once there is
// a value, placeholders are filled: n = 3 turns "{n} modem(s) détecté(s)" into "3 modem(s)
// détecté(s)".
void I18nTest::lookup_fills_placeholders_only_with_values() {
    QCOMPARE(i18n::tr("modems.count", {{"n", 3}}), QStringLiteral("3 modem(s) détecté(s)"));
    QCOMPARE(i18n::tr("modems.count"), QStringLiteral("{n} modem(s) détecté(s)"));
    QCOMPARE(i18n::tr("modems.count", NamedArgs{}), QStringLiteral("{n} modem(s) détecté(s)"));

    const QString alone = i18n::tr("session.will_send", {{"text", "*123#"}});
    QCOMPARE(alone, QStringLiteral("Sera envoyé au modem : « *123# »"));
    // A value that the text has no place for is ignored, so the result equals the one without the
    // operator.
    QCOMPARE(i18n::tr("session.will_send", {{"text", "*123#"}, {"operator", "Djezzy"}}), alone);

    i18n::set_language(kAr);
    QCOMPARE(i18n::tr("modems.count", {{"n", 3}}), QStringLiteral("المودمات المكتشفة: 3"));
    QCOMPARE(i18n::tr("session.will_send", {{"text", "*123#"}}),
             QStringLiteral("سيتم إرسال إلى المودم: «*123#»"));
}

// An unknown key survives both languages and is returned unchanged even when values are passed,
// with no error. dashboard_type_fallback relies on this.
void I18nTest::missing_key_comes_back_as_itself() {
    for (const QString& lang : {kFr, kAr}) {
        i18n::set_language(lang);
        QCOMPARE(i18n::tr("no.such.key"), QStringLiteral("no.such.key"));
        QCOMPARE(i18n::tr("no.such.key", {{"n", 1}}), QStringLiteral("no.such.key"));
        QCOMPARE(i18n::tr("outcome.reason.unheard_of"), QStringLiteral("outcome.reason.unheard_of"));
        QCOMPARE(i18n::tr("app.title"), QStringLiteral("Tavrik Desktop"));
    }
}

// The text needs both "text" and "operator". Passing one value starts the filling, and the gap
// then raises an error that carries the bare placeholder name. Passing no values would have left
// the braces alone, as in lookup_fills_placeholders_only_with_values.
void I18nTest::missing_value_names_the_placeholder() {
    for (const QString& lang : {kFr, kAr}) {
        i18n::set_language(lang);
        try {
            i18n::tr("confirm.every", {{"text", "1"}});
            // Reached only when tr did not throw; it ends the test there.
            QFAIL("no error for a missing value");
        } catch (const MissingKeyError& e) {
            QCOMPARE(e.name(), QStringLiteral("operator"));
        }
    }
    // The loop ends in Arabic, and the text expected below is French.
    i18n::set_language(kFr);
    QCOMPARE(i18n::tr("confirm.every", {{"text", "1"}, {"operator", "Mobilis"}}),
             QStringLiteral("Envoyer « 1 » au modem (Mobilis) ?"));
}

void I18nTest::empty_reason_shows_french_dash() {
    const QString dash = QStringLiteral("—");
    QCOMPARE(i18n::tr(kFrenchOnly), dash);
    QCOMPARE(i18n::tr("outcome.reason.?"), QStringLiteral("motif inconnu"));
    i18n::set_language(kAr);
    // The Arabic table has no row for this key, so the dash comes from the French table through
    // the fallback. The "?" key beside it has its own Arabic text.
    QCOMPARE(i18n::tr(kFrenchOnly), dash);
    QCOMPARE(i18n::tr("outcome.reason.?"), QStringLiteral("سبب غير معروف"));
}

void I18nTest::dashboard_type_fallback() {
    // The breakdown by type asks "dash.type." first and, when the key comes back unchanged,
    // "vantro.method.": both steps depend on tr giving back exactly the key.
    const auto label = [](const QString& type) {
        // "mystery" is in neither family, so both look-ups return their key and the label is the
        // second one, "vantro.method.mystery".
        const QString key = QStringLiteral("dash.type.") + type;
        const QString text = i18n::tr(key);
        return text == key ? i18n::tr(QStringLiteral("vantro.method.") + type) : text;
    };
    QCOMPARE(label(QStringLiteral("manual")), QStringLiteral("Session manuelle"));
    QCOMPARE(label(QStringLiteral("normal")), QStringLiteral("Recharge normale"));
    QCOMPARE(label(QStringLiteral("mystery")), QStringLiteral("vantro.method.mystery"));
    i18n::set_language(kAr);
    QCOMPARE(label(QStringLiteral("offer_direct")), QStringLiteral("عرض مباشر"));
    QCOMPARE(label(QStringLiteral("balance_arseli")), QStringLiteral("رصيد أرسلي"));
}

void I18nTest::routing_texts_with_unused_values() {
    // The empty type is still a value: it counts as given and would fill its placeholder with
    // nothing.
    const NamedArgs values = {{"operator", "Mobilis"}, {"type", ""}};
    QCOMPARE(i18n::tr("routing.no_operator", values),
             QStringLiteral("Saisissez le numéro : la SIM sera choisie automatiquement."));
    // Equality with the plain look-up holds only if this text has no {operator} or {type}, since
    // either would be filled on one side and left in braces on the other.
    QCOMPARE(i18n::tr("routing.card_type_unknown", values), i18n::tr("routing.card_type_unknown"));
    QCOMPARE(i18n::tr("routing.no_modem", values),
             QStringLiteral("Aucun modem Mobilis autorisé n'est branché."));
    // A translated text can itself be used as a value; here "Sama" is looked up first and then
    // inserted.
    QCOMPARE(i18n::tr("routing.offline", {{"operator", "Mobilis"}, {"type", i18n::tr("sim.type.sama")}}),
             QStringLiteral("La SIM Mobilis Sama est injoignable."));
}

void I18nTest::counts_agree_data() {
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("key");
    // Qt Test checks the type of each value against its column, so the plain numbers below are
    // converted to qint64 explicitly.
    QTest::addColumn<qint64>("n");
    QTest::addColumn<QString>("text");
    // French takes the singular for 0 and 1 and the plural from 2: "0 échec", "1 échec", "2
    // échecs". The number is written without grouping, as in "1001 réussies". Where there is no
    // singular text, 1 uses the general one, and Arabic keeps the same wording for 1 and 2.
    QTest::newRow("fr none") << "fr"
                             << "dash.count.failed" << qint64(0) << "0 échec";
    QTest::newRow("fr one") << "fr"
                            << "dash.count.failed" << qint64(1) << "1 échec";
    QTest::newRow("fr two") << "fr"
                            << "dash.count.failed" << qint64(2) << "2 échecs";
    QTest::newRow("fr many") << "fr"
                             << "dash.count.success" << qint64(1001) << "1001 réussies";
    QTest::newRow("fr one success") << "fr"
                                    << "dash.count.success" << qint64(1) << "1 réussie";
    QTest::newRow("fr no singular row") << "fr"
                                        << "dash.count.review" << qint64(1) << "1 à vérifier";
    QTest::newRow("ar one") << "ar"
                            << "dash.count.failed" << qint64(1) << "فاشلة: 1";
    QTest::newRow("ar two") << "ar"
                            << "dash.count.failed" << qint64(2) << "فاشلة: 2";
    QTest::newRow("ar none") << "ar"
                             << "dash.count.pending" << qint64(0) << "رسائل SMS منتظرة: 0";
}

// A count reads right after 0, 1 and more in both languages.
void I18nTest::counts_agree() {
    QFETCH(QString, language);
    QFETCH(QString, key);
    QFETCH(qint64, n);
    QFETCH(QString, text);
    i18n::set_language(language);
    // A failing QCOMPARE returns from the function at once, so the language is restored by a guard
    // and not by a statement after the check.
    const auto restore = qScopeGuard([] { i18n::set_language(QStringLiteral("fr")); });
    // tr_count gets the number once and uses it both to choose the wording and to fill it in.
    QCOMPARE(i18n::tr_count(key, n), text);
}

// Filling must be a single pass over the message. If the result were scanned again, the {operator}
// inside the value would be taken for a placeholder with no value; the loose braces must come
// through untouched as well.
void I18nTest::inserted_values_are_not_scanned() {
    const QString detail = QStringLiteral("erreur {operator} }{");
    QCOMPARE(i18n::tr("sim.result.error", {{"detail", detail}}),
             QStringLiteral("Erreur de communication avec le modem : erreur {operator} }{"));
}

// Pins chosen texts to the letter, so a change of wording in the tables has to be repeated here.
// Placeholders stay in braces because quoted_rows passes no values.
void I18nTest::quoted_rows_data() {
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("text");
    const auto row = [](const char* lang, const char* key, const QString& text) {
        // Language and key together name the row, which keeps apart keys quoted for both
        // languages, such as "vantro.session.title".
        QTest::addRow("%s %s", lang, key) << QString::fromUtf8(lang) << QString::fromUtf8(key) << text;
    };
    // Interface rows.
    row("fr", "modems.empty",
        "Aucun modem détecté.\nBranchez un modem Huawei Hi-Link puis cliquez sur « Actualiser ».");
    row("fr", "modems.state.blocked", "Non autorisé");
    // The straight apostrophe matters: some texts use it and others the curved one, as in "à
    // l’instant", and the comparison treats them as different characters.
    row("fr", "session.will_send.none", "Rien ne sera envoyé tant que vous n'avez pas cliqué.");
    row("fr", "session.waiting", "En attente de la réponse du modem… {s} s");
    row("fr", "session.state.awaiting", "Session ouverte — à vous de choisir la suite.");
    row("fr", "session.err.modem_busy", "Ce modem a déjà une session en cours.");
    row("fr", "session.err.generic", "Erreur de communication avec le modem :\n{error}");
    row("fr", "confirm.spend",
        "Cette action peut entraîner une dépense, une souscription ou une recharge.\n\n"
        "Envoyer « {text} » au modem ({operator}) ?\n\nContexte :\n{context}");
    row("fr", "offer.price", "{n} DA");
    row("fr", "history.status.interrupted", "Interrompue");
    row("fr", "history.export", "Exporter en CSV…");
    row("fr", "settings.apipa", "Corriger automatiquement les cartes réseau 169.254 (droits administrateur)");
    row("fr", "about.text",
        "Version {version}\n\nLogiciel autonome : aucune donnée n'est envoyée sur Internet.\n"
        "Historique et réglages : {path}");
    row("fr", "vantro.err.pin", "Saisissez le code PIN de la SIM (3 à 8 chiffres).");
    row("fr", "vantro.session.title", "{method} — {number}");
    // Each language is named in its own script whatever the current language is, so French shows
    // "العربية" and Arabic shows "Français".
    row("fr", "language.ar", "العربية");
    row("ar", "language.fr", "Français");
    row("ar", "session.code.placeholder", "مثال: *123#");
    row("ar", "session.step.sent", "← {text}");
    row("ar", "session.no_modem", "اختر مودمًا من القائمة.");
    row("ar", "session.waiting", "في انتظار رد المودم… {s} ث");
    row("ar", "vantro.amount", "المبلغ (دج)");
    row("ar", "vantro.session.title", "{method} — {number}");
    // Console rows: top-up page, routing, bars, outcomes and history.
    row("fr", "rc.recent.none", "Aucune recharge pour l’instant.");
    row("fr", "rc.manual_note",
        "Seul le code initial est envoyé. Vous validerez ensuite chaque étape vous-même (1, puis 1…).");
    row("fr", "routing.blocked.slot_taken",
        "Non autorisé : le parc accepte 1 Djezzy, 1 Ooredoo, 1 Mobilis Sama et 1 Mobilis Arseli.");
    row("fr", "session.err.modem_blocked",
        "Ce modem n'est pas autorisé (4 modems max : 1 Djezzy, 1 Ooredoo, 1 Mobilis Sama, 1 Arseli).");
    row("fr", "app.subtitle", "Desktop · USSD");
    row("fr", "app.demo", "DÉMO — modems simulés");
    row("fr", "nav.footer",
        "Logiciel autonome : rien n’est envoyé sur Internet. Chaque étape USSD reste décidée par vous.");
    row("fr", "outcome.reason.sms_failed",
        "SMS « Transaction échouée » sans numéro ni montant : contrôle du crédit");
    row("fr", "history.mark.confirm",
        "Marquer cette recharge comme « {result} » ?\n\nNuméro : {number}\nMontant : {amount}\n\n"
        "Le solde attendu de la SIM sera ajusté.");
    row("ar", "nav.vantro", "شحن فانترو");
    row("ar", "app.subtitle", "Desktop · USSD");
    row("ar", "rc.amount", "{n} دج");
    row("ar", "outcome.banner.balance", "رصيد الشريحة: {amount} دج (تم الحفظ)");
    row("ar", "routing.blocked.slot_taken",
        "غير مسموح: 1 جازي، 1 أوريدو، 1 موبيليس سما و1 موبيليس أرسلي فقط.");
    row("ar", "routing.blocked.too_many", "غير مسموح: 4 مودمات Hi-Link كحد أقصى.");
    row("ar", "session.err.modem_blocked", "هذا المودم غير مسموح به (4 كحد أقصى).");
    // Console rows: dashboard, times, SIM page, alerts, SIM-check settings.
    row("fr", "dash.subtitle", "Mis à jour à {time} · recharges détectées sur ce PC");
    row("fr", "dash.timing.p90", "90 % en moins de");
    row("fr", "dash.hours.peak", "pic à {h}h · heure du PC");
    row("fr", "time.now", "à l’instant");
    row("fr", "sims.kpi.day.hint", "{rate} réussies · {amount}");
    row("fr", "sim.settings.threshold", "Seuil « solde bas » (DA)");
    row("fr", "sim.result.no_pin",
        "Le code de solde de cette SIM demande le PIN revendeur : renseignez-le dans « Réglages… ».");
    row("fr", "sim.result.unreadable", "Réponse sans solde lisible :\n{detail}");
    row("fr", "alert.gap.text", "Attendu {expected}, lu {actual} ({at})");
    row("fr", "settings.auto_sim.note",
        "Seuls des codes de consultation gratuits sont envoyés (ex. *766#, *222#, SMS « num » au 333), "
        "jamais pendant une de vos sessions. Les recharges restent toujours manuelles.");
    row("ar", "settings.low_balance", "تنبيه رصيد منخفض تحت (دج، 0 = معطل)");
    row("ar", "dash.seconds", "{n} ث");
    row("ar", "dash.range", "{n} يوم");
    row("ar", "time.min", "منذ {n} د");
    row("ar", "time.hour", "منذ {n} س");
    row("ar", "time.day", "منذ {n} يوم");
    row("ar", "sims.kpi.day", "عمليات 24 س");
    row("ar", "dash.timing.p90", "90٪ في أقل من");
    row("ar", "dash.sims.manage", "إدارة الشرائح ←");
    row("ar", "dash.recent.all", "كل السجل ←");
    row("ar", "sim.type.sama", "سما");
    row("ar", "sim.type.arseli", "أرسلي");
    row("ar", "dash.hours.peak", "الذروة على {h}س");
    row("ar", "sim.settings.hint",
        "يُشفَّر PIN على هذا الحاسوب ولا يُعرض أبدًا. بعد رفض PIN تتوقف القراءات التلقائية حتى إدخال PIN جديد.");
    row("ar", "settings.auto_sim.note",
        "تُرسل فقط رموز استعلام مجانية، ولا يتم ذلك أبدًا أثناء جلساتك. يبقى الشحن يدويًا دائمًا.");
    row("ar", "sim.stat.day.value", "{n} · {amount}");
}

// The language is set before the look-up because tr reads the current one. A lost Arabic row would
// show up as its French text, except where both languages share the wording, as with
// "app.subtitle"; there same_keys_in_both_languages proves that the row exists.
void I18nTest::quoted_rows() {
    QFETCH(QString, language);
    QFETCH(QString, key);
    QFETCH(QString, text);
    i18n::set_language(language);
    QCOMPARE(i18n::tr(key), text);
}

// Supplies main with a core application and no GUI, which is enough for texts. The .moc file is
// included below because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(I18nTest)
#include "test_i18n.moc"
