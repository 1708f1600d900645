#include "parser/safety.h"

#include <QRegularExpression>
#include <algorithm>
#include <string_view>

namespace parlune::parser {

namespace {

using RX = QRegularExpression;

RX make(const QString& pattern) {
    RX rx(pattern, RX::UseUnicodePropertiesOption | RX::CaseInsensitiveOption);
    Q_ASSERT_X(rx.isValid(), "safety", qPrintable(rx.errorString()));
    return rx;
}

// ---- words of a reply ----
//
// The word lists are matched on a normalised text (normalised()): letters without case, French letters
// without their accents, Arabic alef forms as a bare alef, alef maqsura as yeh, teh marbuta as heh, no
// tatweel and no diacritics. A word of a list matches at the start of a word of the text, whatever
// follows it (a French word takes its endings: "achat", "achats", "acheter"). Arabic writes the
// conjunction, the preposition, the article and the verb's prefixes joined to the word, so an Arabic word
// of a list may follow them ("لتأكيد", "الاشتراك", "سيخصم").

// What may stand joined before an Arabic word: و or ف, then ب ك ل with or without the article (لل for
// ل with the article), or the article alone, or the verb's prefixes (the future's س, ا ت ن ي, after ل).
#define PARLUNE_ARABIC_FRONT "(?:[وف]?(?:[بك]?ال|لل|[بكل]|س?[اتني]|ل[تني])?)"

// A list: `latin` and `arabic` are alternatives of words in their normalised form.
RX words(const char* latin, const char* arabic) {
    QString p = QStringLiteral("(?<!\\w)(?:");
    if (latin)
        p += QString::fromUtf8(latin);
    if (latin && arabic)
        p += u'|';
    if (arabic)
        p += QStringLiteral(PARLUNE_ARABIC_FRONT "(?:") + QString::fromUtf8(arabic) + u')';
    p += u')';
    return make(p);
}

// A letter as the word lists read it; 0 when it is left out.
char32_t folded(char32_t c) {
    if (c < 0x80)
        return c >= u'A' && c <= u'Z' ? c + 32 : c;
    switch (c) {
        case 0x0622:  // آ
        case 0x0623:  // أ
        case 0x0625:  // إ
        case 0x0671:  // ٱ
            return 0x0627;
        case 0x0649:  // ى
            return 0x064a;
        case 0x0629:  // ة
            return 0x0647;
        case 0x0640:  // tatweel
            return 0;
        default:
            break;
    }
    if ((c >= 0x064b && c <= 0x065f) || c == 0x0670 || (c >= 0x0300 && c <= 0x036f))
        return 0;  // Arabic diacritics, combining accents
    // A Latin letter with an accent: its base letter.
    while (c >= 0xc0 && c < 0x250 && QChar::decompositionTag(c) == QChar::Canonical) {
        const QString d = QChar::decomposition(c);
        if (d.isEmpty())
            break;
        c = d.at(0).unicode();
    }
    return QChar::toCaseFolded(c);
}

// The normalised text written to `out`, up to `limit` units; returns how many were written.
qsizetype fold_into(QStringView text, QChar* out, qsizetype limit) {
    qsizetype n = 0;
    for (qsizetype i = 0; i < text.size() && n < limit; ++i) {
        const QChar c = text[i];
        if (c.isSurrogate()) {
            out[n++] = c;  // no letter of a list lies beyond the first plane
            continue;
        }
        if (const char32_t f = folded(c.unicode()))
            out[n++] = QChar(char16_t(f));
    }
    return n;
}

QString normalised(QStringView text) {
    QString out(text.size(), Qt::Uninitialized);
    out.truncate(fold_into(text, out.data(), text.size()));
    // Prepaid (الدفع المسبق, مسبق الدفع) names a kind of line, not a payment.
    static const RX prepaid =
        make(QStringLiteral("(?<!\\w)" PARLUNE_ARABIC_FRONT
                            "دفع\\s+(?:ال)?مسبق|(?<!\\w)(?:ال)?مسبق\\w*\\s+" PARLUNE_ARABIC_FRONT "دفع"));
    if (out.contains(u'\u0645'))
        out.replace(prepaid, QStringLiteral(" "));
    return out;
}

const RX& SPEND_SCREEN() {
    static const RX rx = words(
        "confirm|valider|validez|souscri|activer|activez|achat|achet|paiement|payement|payer|payez|recharg|"
        "transfer|envoyer|sera\\s+debit|debite|factur|deduit|vous\\s+allez|voulez[- ]vous|souhaitez[- ]vous",
        "تاكيد|اشتراك|تفعيل|شراء|دفع|تحويل|شحن|سيتم\\s+خصم|خصم|هل\\s+تريد|هل\\s+ترغب");
    return rx;
}

const RX& SPEND_INPUT() {
    static const RX rx = words(
        "recharg|montant|transfer|code\\s+(?:de\\s+)?(?:recharge|voucher|carte)|beneficiaire|amount|"
        "top[- ]?up|voucher",
        "شحن|مبلغ|تحويل|رمز");
    return rx;
}

// A label that begins with a refusing or leaving word, as a whole word (no letter, digit or "_" after it),
// read on the normalised label. Checked for every choice of a menu: by hand, without a copy of the label.
bool starts_with_refusal(QStringView label) {
    static constexpr std::u16string_view refusals[] = {
        u"non",  u"no",      u"annuler", u"cancel", u"retour", u"back", u"quitter",
        u"exit", u"refuser", u"لا",      u"الغاء",  u"رجوع",   u"خروج"};
    constexpr qsizetype longest = 7;
    QChar head[longest + 2];  // the longest word, and the letter after it (two units beyond the first plane)
    const qsizetype n = fold_into(label, head, longest + 2);
    const QStringView start(head, n);
    for (std::u16string_view word : refusals) {
        const qsizetype end = qsizetype(word.size());
        // Most labels share no first letter with a word: no comparison call for them.
        if (end > n || start[0] != QChar(word[0]) || !start.startsWith(QStringView(word.data(), end)))
            continue;
        if (end == n)
            return true;
        char32_t next = start[end].unicode();
        if (start[end].isHighSurrogate() && end + 1 < n && start[end + 1].isLowSurrogate())
            next = QChar::surrogateToUcs4(start[end], start[end + 1]);
        if (next != u'_' && !QChar::isLetterOrNumber(next))
            return true;
    }
    return false;
}

const RX& DEBIT() {
    static const RX rx = words("debit|deduit", "خصم");
    return rx;
}

const RX& CONFIRM_QUESTION() {
    static const RX rx =
        words("confirm|valider|validez|voulez[- ]vous|souhaitez[- ]vous|sera\\s+debit|debite|vous\\s+allez",
              "تاكيد|هل\\s+تريد|هل\\s+ترغب|سيتم\\s+خصم");
    return rx;
}

// Words of a purchase or a payment: a prompt that carries them completes one.
const RX& PURCHASE() {
    static const RX rx = words("achat|achet|payer|payez|paiement|payement|souscri", "شراء|اشتراك|دفع");
    return rx;
}

#undef PARLUNE_ARABIC_FRONT

const RX& AMOUNT() {
    static const RX rx = make(QStringLiteral("\\d\\s*(DA|DZD|دج)"));
    return rx;
}

bool found(const RX& rx, const QString& text) {
    return rx.match(text).hasMatch();
}

SpendWording wording_of(const ParsedScreen& screen) {
    if (screen.wording)
        return *screen.wording;
    if (WordingOnce* once = screen.wording_once.get()) {
        std::call_once(once->read, [&] { once->wording = spend_wording(screen); });
        return once->wording;
    }
    return spend_wording(screen);
}

}  // namespace

SpendWording spend_wording(const ParsedScreen& screen) {
    const QString& raw = screen.raw;
    const QString text = normalised(raw);
    SpendWording w;
    w.spend = found(SPEND_SCREEN(), text);
    w.question = found(CONFIRM_QUESTION(), text);
    w.amount = found(AMOUNT(), raw);
    w.spend_input = found(SPEND_INPUT(), text);
    w.debit = found(DEBIT(), text);
    // Read only where the rating reads them: a prompt for a typed answer.
    if (screen.kind == QLatin1String("input")) {
        w.price = has_price(raw);
        w.purchase = found(PURCHASE(), text);
    }
    w.priced_choice = std::any_of(screen.choices.begin(), screen.choices.end(),
                                  [](const Choice& c) { return c.price_da.has_value(); });
    return w;
}

ParsedScreen masked_screen(const ParsedScreen& screen, const std::function<QString(const QString&)>& mask) {
    ParsedScreen out = screen;
    out.wording = wording_of(screen);
    out.raw = mask(screen.raw);
    out.header = mask(screen.header);
    out.footer = mask(screen.footer);
    for (Choice& c : out.choices) {
        c.label = mask(c.label);
        c.group = mask(c.group);
        c.title = mask(c.title);
        c.validity = mask(c.validity);
        c.data = mask(c.data);
    }
    return out;
}

namespace {

// Spend words on a screen that asks a confirmation question or shows an amount or a price: more than
// plain navigation.
bool confirms_a_spend(const SpendWording& w) {
    return w.spend && (w.question || w.priced_choice || w.amount);
}

}  // namespace

bool _is_plain_navigation(const ParsedScreen& screen, const Choice&) {
    const SpendWording w = wording_of(screen);
    return !w.question && !w.priced_choice && !w.amount;
}

Risk assess_choice(const ParsedScreen& screen, const Choice& choice) {
    if (choice.is_nav || starts_with_refusal(choice.label))
        return NO_RISK;
    if (confirms_a_spend(wording_of(screen)))
        return Risk{HIGH, QStringLiteral("confirm_screen")};
    if (choice.price_da)
        return Risk{HIGH, QStringLiteral("priced_offer")};
    return NO_RISK;
}

Risk assess_text(const ParsedScreen* screen, const QString& text) {
    if (!screen)
        return NO_RISK;
    const SpendWording w = wording_of(*screen);
    // A prompt that asks for an amount, a beneficiary or a voucher, speaks of a debit, or completes a
    // purchase (a price, purchase or payment words): what is typed there may spend.
    if (screen->kind == QLatin1String("input") && (w.spend_input || w.debit || w.price || w.purchase))
        return Risk{HIGH, QStringLiteral("spend_input")};
    // A key of a spend-worded menu is rated as its choice: a refusal stays one.
    if (screen->kind == QLatin1String("menu") && w.spend) {
        const QString key = text.trimmed();
        for (const Choice& c : screen->choices)
            if (c.key == key)
                return assess_choice(*screen, c);
    }
    // Any other typed answer goes to the screen it answers whatever its kind (a screen with one loose
    // numbered line is final, with no button): rated on that screen's text as a menu's screen is.
    if (confirms_a_spend(w))
        return Risk{HIGH, QStringLiteral("confirm_screen")};
    return NO_RISK;
}

}  // namespace parlune::parser
