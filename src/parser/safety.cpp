#include "parser/safety.h"

#include <QRegularExpression>
#include <algorithm>

namespace parlune::parser {

namespace {

using RX = QRegularExpression;

RX make(const QString& pattern) {
    RX rx(pattern, RX::UseUnicodePropertiesOption | RX::CaseInsensitiveOption);
    Q_ASSERT_X(rx.isValid(), "safety", qPrintable(rx.errorString()));
    return rx;
}

const RX& SPEND_SCREEN() {
    static const RX rx = make(QStringLiteral(
        "(confirm|valider|validez|souscri|activer|activez|achat|achet|paiement|payer|payez|recharg|"
        "transf[eé]r|envoyer|sera\\s+d[ée]bit|d[ée]bit[ée]|factur|d[ée]duit|vous\\s+allez|voulez[- ]vous|"
        "souhaitez[- ]vous|تأكيد|تاكيد|اشتراك|تفعيل|شراء|دفع|تحويل|شحن|سيتم خصم|خصم|هل تريد|هل ترغب)"));
    return rx;
}

const RX& SPEND_INPUT() {
    static const RX rx = make(QStringLiteral(
        "(recharg|montant|transf[eé]r|code\\s+(?:de\\s+)?(?:recharge|voucher|carte)|beneficiaire|"
        "b[ée]n[ée]ficiaire|amount|top[- ]?up|voucher|شحن|مبلغ|تحويل|رمز)"));
    return rx;
}

const RX& NEGATIVE() {
    static const RX rx = make(QStringLiteral(
        "^(non|no|annuler|cancel|retour|back|quitter|exit|refuser|لا|إلغاء|الغاء|رجوع|خروج)\\b"));
    return rx;
}

const RX& DEBIT() {
    static const RX rx = make(QStringLiteral("d[ée]bit|d[ée]duit|خصم"));
    return rx;
}

const RX& CONFIRM_QUESTION() {
    static const RX rx = make(QStringLiteral(
        "(confirm|valider|validez|voulez[- ]vous|souhaitez[- ]vous|sera\\s+d[ée]bit|d[ée]bit[ée]|"
        "vous\\s+allez|تأكيد|تاكيد|هل تريد|هل ترغب|سيتم خصم)"));
    return rx;
}

// Words of a purchase or a payment: a prompt that carries them completes one.
const RX& PURCHASE() {
    static const RX rx =
        make(QStringLiteral("(achat|achet|achète|payer|payez|paiement|souscri|شراء|اشتراك|دفع)"));
    return rx;
}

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
    SpendWording w;
    w.spend = found(SPEND_SCREEN(), raw);
    w.question = found(CONFIRM_QUESTION(), raw);
    w.amount = found(AMOUNT(), raw);
    w.spend_input = found(SPEND_INPUT(), raw);
    w.debit = found(DEBIT(), raw);
    // Read only where the rating reads them: a prompt for a typed answer.
    if (screen.kind == QLatin1String("input")) {
        w.price = has_price(raw);
        w.purchase = found(PURCHASE(), raw);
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

bool _is_plain_navigation(const ParsedScreen& screen, const Choice&) {
    const SpendWording w = wording_of(screen);
    return !w.question && !w.priced_choice && !w.amount;
}

Risk assess_choice(const ParsedScreen& screen, const Choice& choice) {
    if (choice.is_nav || found(NEGATIVE(), choice.label))
        return NO_RISK;
    if (wording_of(screen).spend && !_is_plain_navigation(screen, choice))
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
    if (screen->kind == QLatin1String("menu") && w.spend) {
        const QString key = text.trimmed();
        for (const Choice& c : screen->choices)
            if (c.key == key)
                return assess_choice(*screen, c);
        return NO_RISK;
    }
    return NO_RISK;
}

}  // namespace parlune::parser
