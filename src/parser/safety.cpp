#include "parser/safety.h"

#include <QRegularExpression>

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

const RX& AMOUNT() {
    static const RX rx = make(QStringLiteral("\\d\\s*(DA|DZD|دج)"));
    return rx;
}

bool found(const RX& rx, const QString& text) {
    return rx.match(text).hasMatch();
}

}  // namespace

bool _is_plain_navigation(const ParsedScreen& screen, const Choice&) {
    if (found(CONFIRM_QUESTION(), screen.raw))
        return false;
    for (const Choice& c : screen.choices)
        if (c.price_da)
            return false;
    return !found(AMOUNT(), screen.raw);
}

Risk assess_choice(const ParsedScreen& screen, const Choice& choice) {
    if (choice.is_nav || found(NEGATIVE(), choice.label))
        return NO_RISK;
    if (found(SPEND_SCREEN(), screen.raw) && !_is_plain_navigation(screen, choice))
        return Risk{HIGH, QStringLiteral("confirm_screen")};
    if (choice.price_da)
        return Risk{HIGH, QStringLiteral("priced_offer")};
    return NO_RISK;
}

Risk assess_text(const ParsedScreen* screen, const QString& text) {
    if (!screen)
        return NO_RISK;
    if (screen->kind == QLatin1String("input") &&
        (found(SPEND_INPUT(), screen->raw) || found(DEBIT(), screen->raw)))
        return Risk{HIGH, QStringLiteral("spend_input")};
    if (screen->kind == QLatin1String("menu") && found(SPEND_SCREEN(), screen->raw)) {
        const QString key = text.trimmed();
        for (const Choice& c : screen->choices)
            if (c.key == key)
                return assess_choice(*screen, c);
        return NO_RISK;
    }
    return NO_RISK;
}

}  // namespace parlune::parser
