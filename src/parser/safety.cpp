#include "parser/safety.h"

#include <QRegularExpression>
#include <algorithm>
#include <array>
#include <bitset>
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

// The letters a piece of a word pattern cannot match without: its longest run of plain characters
// outside any group, class or escape (a letter a quantifier makes optional left out, a repeated one
// ending the run). Empty when it has none.
QString needed_letters(QStringView piece) {
    QString best, run;
    const auto close = [&] {
        if (run.size() > best.size())
            best = run;
        run.clear();
    };
    int depth = 0;
    for (qsizetype i = 0; i < piece.size(); ++i) {
        const char16_t c = piece[i].unicode();
        switch (c) {
            case u'\\':
                ++i;  // an escape: \s, \w...
                close();
                break;
            case u'[':
                while (i < piece.size() && piece[i] != u']')
                    ++i;
                close();
                break;
            case u'(':
                ++depth;
                close();
                break;
            case u')':
                --depth;
                close();
                break;
            case u'?':
            case u'*':
            case u'{':
                if (!run.isEmpty())
                    run.chop(1);
                close();
                break;
            case u'+':
            case u'.':
            case u'|':
            case u'^':
            case u'$':
                close();
                break;
            default:
                if (depth == 0)
                    run += QChar(c);
                else
                    close();
        }
    }
    close();
    return best;
}

// A word list: its pattern, and the letters each of its words needs (see Needs), read from the same
// alternatives. Empty when one of them needs none: the pattern is then always run.
struct WordList {
    RX rx;
    QStringList needs;
};

// The alternatives of a list, split where no group holds the bar.
QStringList alternatives(const char* list) {
    QStringList out;
    if (!list)
        return out;
    const QString all = QString::fromUtf8(list);
    int depth = 0;
    qsizetype from = 0;
    for (qsizetype i = 0; i <= all.size(); ++i) {
        if (i == all.size() || (all[i] == u'|' && depth == 0)) {
            out << all.mid(from, i - from);
            from = i + 1;
        } else if (all[i] == u'\\') {
            ++i;
        } else if (all[i] == u'(') {
            ++depth;
        } else if (all[i] == u')') {
            --depth;
        }
    }
    return out;
}

// A list: `latin` and `arabic` are alternatives of words in their normalised form.
WordList words(const char* latin, const char* arabic) {
    QString p = QStringLiteral("(?<!\\w)(?:");
    if (latin)
        p += QString::fromUtf8(latin);
    if (latin && arabic)
        p += u'|';
    if (arabic)
        p += QStringLiteral(PARLUNE_ARABIC_FRONT "(?:") + QString::fromUtf8(arabic) + u')';
    p += u')';
    WordList list{make(p), {}};
    for (const QString& word : alternatives(latin) + alternatives(arabic)) {
        const QString needed = needed_letters(word);
        if (needed.isEmpty())
            return WordList{list.rx, {}};
        list.needs << needed;
    }
    return list;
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

const WordList& SPEND_SCREEN() {
    static const WordList list = words(
        "confirm|valider|validez|souscri|activer|activez|achat|achet|paiement|payement|payer|payez|recharg|"
        "transfer|envoyer|sera\\s+debit|debite|factur|deduit|vous\\s+allez|voulez[- ]vous|souhaitez[- ]vous",
        "تاكيد|اشتراك|تفعيل|شراء|دفع|تحويل|شحن|سيتم\\s+خصم|خصم|هل\\s+تريد|هل\\s+ترغب");
    return list;
}

const WordList& SPEND_INPUT() {
    static const WordList list = words(
        "recharg|montant|transfer|code\\s+(?:de\\s+)?(?:recharge|voucher|carte)|beneficiaire|amount|"
        "top[- ]?up|voucher",
        "شحن|مبلغ|تحويل|رمز");
    return list;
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

const WordList& DEBIT() {
    static const WordList list = words("debit|deduit", "خصم");
    return list;
}

const WordList& CONFIRM_QUESTION() {
    static const WordList list =
        words("confirm|valider|validez|voulez[- ]vous|souhaitez[- ]vous|sera\\s+debit|debite|vous\\s+allez",
              "تاكيد|هل\\s+تريد|هل\\s+ترغب|سيتم\\s+خصم");
    return list;
}

// Words of a purchase or a payment: a prompt that carries them completes one.
const WordList& PURCHASE() {
    static const WordList list =
        words("achat|achet|payer|payez|paiement|payement|souscri", "شراء|اشتراك|دفع");
    return list;
}

#undef PARLUNE_ARABIC_FRONT

const RX& AMOUNT() {
    static const RX rx = make(QStringLiteral("\\d\\s*(DA|DZD|دج)"));
    return rx;
}

bool found(const RX& rx, const QString& text) {
    return rx.match(text).hasMatch();
}

// Which word lists may match a normalised text, read in one pass: a list none of whose needed letters
// the text holds cannot, and its pattern is not run (a reply of thousands of choices holds none of most
// lists).
class Needs {
public:
    explicit Needs(std::initializer_list<const WordList*> lists) {
        quint32 bit = 1;
        for (const WordList* list : lists) {
            all_ |= bit;
            bool always = list->needs.isEmpty();
            for (const QString& letters : list->needs)
                always |= letters.size() < 2;
            if (always)
                always_ |= bit;
            else
                for (const QString& letters : list->needs) {
                    by_first_[letters[0].unicode() & 0xff].append(Word{letters, bit});
                    pairs_.set(pair(letters[0].unicode(), letters[1].unicode()));
                }
            bit <<= 1;
        }
    }

    // Bit i for the i-th list: it may match.
    quint32 in(QStringView text) const {
        quint32 may = always_;
        const char16_t* d = text.utf16();
        const qsizetype n = text.size();
        for (qsizetype i = 0; may != all_ && i + 1 < n; ++i) {
            if (!pairs_.test(pair(d[i], d[i + 1])))
                continue;
            for (const Word& w : by_first_[d[i] & 0xff]) {
                const qsizetype k = w.letters.size();
                if (!(may & w.bit) && k <= n - i && std::equal(d + i, d + i + k, w.letters.utf16()))
                    may |= w.bit;
            }
        }
        return may;
    }

private:
    struct Word {
        QString letters;
        quint32 bit;
    };
    static std::size_t pair(char16_t a, char16_t b) { return (a * 31u + b) % kPairs; }
    static constexpr std::size_t kPairs = 4096;

    std::array<QList<Word>, 256> by_first_;
    std::bitset<kPairs> pairs_;
    quint32 all_ = 0, always_ = 0;
};

// "\d\s*(DA|DZD|دج)" read without case needs a "d" before an "a" or a "z", in either case, or "دج".
bool may_hold_amount(QStringView raw) {
    const char16_t* d = raw.utf16();
    for (qsizetype i = 0; i + 1 < raw.size(); ++i) {
        const char16_t a = d[i], b = d[i + 1];
        if (((a | 0x20) == u'd' && ((b | 0x20) == u'a' || (b | 0x20) == u'z')) ||
            (a == 0x062f && b == 0x062c))
            return true;
    }
    return false;
}

// `every_pattern`: each pattern run, none left out by what its words need (the reading they are checked
// against).
SpendWording read_wording(const ParsedScreen& screen, bool every_pattern) {
    const QString& raw = screen.raw;
    const QString text = normalised(raw);
    static const Needs needs{&SPEND_SCREEN(), &CONFIRM_QUESTION(), &SPEND_INPUT(), &DEBIT(), &PURCHASE()};
    const quint32 may = every_pattern ? ~0u : needs.in(text);
    const auto in_text = [&](int at, const WordList& list) {
        return (may >> at & 1) && found(list.rx, text);
    };
    SpendWording w;
    w.spend = in_text(0, SPEND_SCREEN());
    w.question = in_text(1, CONFIRM_QUESTION());
    w.amount = (every_pattern || may_hold_amount(raw)) && found(AMOUNT(), raw);
    w.spend_input = in_text(2, SPEND_INPUT());
    w.debit = in_text(3, DEBIT());
    // Read only where the rating reads them: a prompt for a typed answer.
    if (screen.kind == QLatin1String("input")) {
        w.price = has_price(raw);
        w.purchase = in_text(4, PURCHASE());
    }
    w.priced_choice = std::any_of(screen.choices.begin(), screen.choices.end(),
                                  [](const Choice& c) { return c.price_da.has_value(); });
    return w;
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
    return read_wording(screen, false);
}

SpendWording _spend_wording_by_patterns(const ParsedScreen& screen) {
    return read_wording(screen, true);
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
