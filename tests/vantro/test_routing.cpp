/*
 * Pins down how modems are admitted to a fixed set of operator slots and how one SIM is picked for
 * a recharge. Each table-driven test pairs a data function that streams rows with a slot of the
 * same base name, which fetches the columns, calls the routing function and compares the result.
 * The local builders turn short literals into the routing input types, and verdicts are flattened
 * to text so that a whole decision list compares at once. The expected rows together describe an
 * order of decisions, so reordering steps in the routing code shows up here as a different refusal
 * reason.
 */
#include <QTest>

#include "helpers.h"
#include "vantro/catalog.h"
#include "vantro/operators.h"
#include "vantro/routing.h"

using namespace parlune::vantro;
using namespace vantro_test;

namespace {

// Leaving out card passes a null string through opt(), which is how the rows describe a modem
// whose card type is not known. The braces fill ModemSlot by position, so this depends on its
// field order.
ModemSlot modem(const QString& id, const QString& network, const QString& card = QString()) {
    return ModemSlot{id, network, opt(card)};
}

// "id=reason" (or "id=ok") for every verdict, in the order given.
QStringList verdict_text(const QList<SlotVerdict>& verdicts) {
    // Nothing is sorted here, so a comparison also fails when the right verdicts come out in the
    // wrong sequence.
    QStringList out;
    for (const auto& v : verdicts)
        out << v.device_id + u'=' + (v.reason ? *v.reason : QStringLiteral("ok"));
    return out;
}

// The balance is a QVariant so that a row can tell a credit never read (left out, an invalid
// QVariant) from a known 0 or a negative credit. The later arguments are positional: a row that
// needs pin or phone must also spell out card and balance.
SimCandidate sim(const QString& id, const QString& network, const QString& state,
                 const QString& card = QString(), const QVariant& balance = QVariant(), bool pin = false,
                 const QString& phone = QString()) {
    return SimCandidate{id, network, state, opt(card), opt_amount(balance), pin, phone};
}

// The rows below give each state its own effect: ready can be chosen, busy leads to "busy" when
// nothing ready is left, error leads to "offline" when nothing else is left, and a blocked SIM is
// treated as if it were absent.
const QString kReady = QStringLiteral("ready");
const QString kBusy = QStringLiteral("busy");
const QString kError = QStringLiteral("error");
const QString kBlocked = QStringLiteral("blocked");
const QString kMob = QStringLiteral("ALG Mobilis");
const QString kDjz = QStringLiteral("Djezzy");
const QString kOoredoo = QStringLiteral("Ooredoo");

}  // namespace

// Qt Test runs each private slot as a test and calls the matching _data slot first to fill its
// table. Renaming one of a pair without the other therefore separates the test from its rows.
class TestRouting : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void constants() {
        QCOMPARE(MAX_MODEMS, 4);
        // List equality covers order as well as content. Mobilis appears twice, once per card
        // type, while the other two operators have a single slot with no card. The variable name
        // slots compiles only with Qt's lower-case keyword macros disabled, so the class section
        // has to be written with Q_SLOTS.
        const QList<std::pair<QString, std::optional<QString>>> slots{
            {DJEZZY, std::nullopt}, {OOREDOO, std::nullopt}, {MOBILIS, SAMA}, {MOBILIS, ARSELI}};
        QCOMPARE(SLOTS(), slots);
        QCOMPARE(UNSUPPORTED, QStringLiteral("unsupported_operator"));
        QCOMPARE(SLOT_TAKEN, QStringLiteral("slot_taken"));
        QCOMPARE(TOO_MANY, QStringLiteral("too_many"));
    }

    // The expected lists follow one decision order: modems with a card type first, then the
    // others, and Mobilis modems without a card type last, each group sorted by id. Known Mobilis
    // cards thus claim their exact slot before an unknown one takes what is left.
    void assign_slots_data() {
        QTest::addColumn<QList<ModemSlot>>("modems");
        QTest::addColumn<QStringList>("expected");  // in decision order
        QTest::newRow("empty") << QList<ModemSlot>{} << QStringList{};
        // mo-a and mo-s carry a card type, so they are decided first. Among the rest dj-a precedes
        // dj-b by id and takes the only Djezzy slot, although dj-b was listed earlier.
        QTest::newRow("five modems, second djezzy refused")
            << QList<ModemSlot>{modem("dj-b", kDjz), modem("oo", kOoredoo), modem("dj-a", kDjz),
                                modem("mo-s", kMob, "sama"), modem("mo-a", kMob, "arseli")}
            << QStringList{"mo-a=ok", "mo-s=ok", "dj-a=ok", "dj-b=slot_taken", "oo=ok"};
        QTest::newRow("two sama") << QList<ModemSlot>{modem("m2", kMob, "sama"), modem("m1", kMob, "sama")}
                                  << QStringList{"m1=ok", "m2=slot_taken"};
        // s takes the Sama slot, which leaves one Mobilis slot: u1 gets it by smaller id and u2
        // finds none.
        QTest::newRow("sama and two unknown")
            << QList<ModemSlot>{modem("u2", kMob), modem("u1", kMob), modem("s", kMob, "sama")}
            << QStringList{"s=ok", "u1=ok", "u2=slot_taken"};
        // Two unknown cards fit because Mobilis has two slots. The next row shows the same modems
        // once both are known as Sama: they then compete for one slot and the larger id loses.
        QTest::newRow("two unknown both provisional")
            << QList<ModemSlot>{modem("u2", kMob), modem("u1", kMob)} << QStringList{"u1=ok", "u2=ok"};
        QTest::newRow("the same two once known as sama")
            << QList<ModemSlot>{modem("u2", kMob, "sama"), modem("u1", kMob, "sama")}
            << QStringList{"u1=ok", "u2=slot_taken"};
        // By id alone a-unknown would come first. Deciding the typed modem first guarantees
        // b-arseli the Arseli slot, and the unknown one still fits in the remaining Mobilis slot.
        QTest::newRow("unknown with smaller id than arseli")
            << QList<ModemSlot>{modem("a-unknown", kMob), modem("b-arseli", kMob, "arseli")}
            << QStringList{"b-arseli=ok", "a-unknown=ok"};
        QTest::newRow("unknown, arseli and sama")
            << QList<ModemSlot>{modem("a-unknown", kMob), modem("b-arseli", kMob, "arseli"),
                                modem("c-sama", kMob, "sama")}
            << QStringList{"b-arseli=ok", "c-sama=ok", "a-unknown=slot_taken"};
        // An unsupported modem still gets a verdict, in its normal id position, but uses up no
        // slot.
        QTest::newRow("unsupported operators")
            << QList<ModemSlot>{modem("x", ""), modem("y", "Orange F"), modem("z", kDjz)}
            << QStringList{"x=unsupported_operator", "y=unsupported_operator", "z=ok"};
        // The card type affects only the order here: dj-z is decided first because it has one,
        // then takes the plain Djezzy slot, so dj-a is refused despite its smaller id.
        QTest::newRow("djezzy card type ignored, typed goes first")
            << QList<ModemSlot>{modem("dj-a", kDjz), modem("dj-z", kDjz, "sama")}
            << QStringList{"dj-z=ok", "dj-a=slot_taken"};
        // "gold" matches neither Mobilis slot. It moves m-z into the first group, but the modem is
        // then placed like an unknown card, which leaves room for m-a.
        QTest::newRow("odd mobilis card sorts typed, placed as unknown")
            << QList<ModemSlot>{modem("m-a", kMob), modem("m-z", kMob, "gold")}
            << QStringList{"m-z=ok", "m-a=ok"};
        // The result depends only on the list passed in. Earlier list position earns no claim to
        // the slot, so dj-1 displaces dj-2.
        QTest::newRow("newcomer with smaller id takes over")
            << QList<ModemSlot>{modem("dj-2", kDjz), modem("dj-1", kDjz)}
            << QStringList{"dj-1=ok", "dj-2=slot_taken"};
        // Six modems exceed MAX_MODEMS, yet both refusals read slot_taken: f finds the Ooredoo
        // slot used by b, and e, decided last, finds both Mobilis slots used by c and d.
        QTest::newRow("full fleet, no too_many")
            << QList<ModemSlot>{modem("a", kDjz),           modem("b", kOoredoo), modem("c", kMob, "sama"),
                                modem("d", kMob, "arseli"), modem("e", kMob),     modem("f", kOoredoo)}
            << QStringList{"c=ok", "d=ok", "a=ok", "b=ok", "f=slot_taken", "e=slot_taken"};
        // Upper-case letters sort before lower-case ones, so the order is B, a, b. A locale-aware
        // or case-insensitive sort would change the winner.
        QTest::newRow("ids by code point")
            << QList<ModemSlot>{modem("b", kDjz), modem("B", kDjz), modem("a", kDjz)}
            << QStringList{"B=ok", "a=slot_taken", "b=slot_taken"};
        // Both network texts resolve to Ooredoo, so they share one slot even though the strings
        // differ.
        QTest::newRow("slot by operator, not by network text")
            << QList<ModemSlot>{modem("o2", "Ooredoo DZ"), modem("o1", "NEDJMA")}
            << QStringList{"o1=ok", "o2=slot_taken"};
        QTest::newRow("unknown mobilis beside a full mobilis pair and others")
            << QList<ModemSlot>{modem("u", kMob), modem("x", "Orange"), modem("s", kMob, "sama"),
                                modem("a", kMob, "arseli"), modem("d", kDjz)}
            << QStringList{"a=ok", "s=ok", "d=ok", "x=unsupported_operator", "u=slot_taken"};
        // Two entries with the same id yield one verdict, even though their card types would fit
        // two different slots.
        QTest::newRow("repeated id keeps one entry")
            << QList<ModemSlot>{modem("m", kMob, "sama"), modem("m", kMob, "arseli")} << QStringList{"m=ok"};
    }
    // This slot hides the routing function of the same name inside the class, so the call below
    // must be fully qualified. The same holds for required_card_type and choose_sim.
    void assign_slots() {
        QFETCH(QList<ModemSlot>, modems);
        QFETCH(QStringList, expected);
        // Deciding happens in sorted order, so this copy is kept to check that the caller's list
        // is neither reordered nor changed.
        const QList<ModemSlot> before = modems;
        QCOMPARE(verdict_text(parlune::vantro::assign_slots(modems)), expected);
        QCOMPARE(modems, before);
    }

    void required_card_type_data() {
        QTest::addColumn<QString>("op");
        QTest::addColumn<QString>("method_op");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("expected");
        QTest::newRow("djezzy") << DJEZZY << DJEZZY << "normal" << QString();
        QTest::newRow("mobilis normal") << MOBILIS << MOBILIS << "normal" << ARSELI;
        QTest::newRow("mobilis offers_1") << MOBILIS << MOBILIS << "offers_1" << SAMA;
        // The card depends on the method key and not just on the operator: balance needs Sama,
        // while balance_arseli needs Arseli.
        QTest::newRow("mobilis balance") << MOBILIS << MOBILIS << "balance" << SAMA;
        QTest::newRow("mobilis balance_arseli") << MOBILIS << MOBILIS << "balance_arseli" << ARSELI;
        // The method is looked up under Djezzy but used for Mobilis. It names no card, so the
        // Mobilis default, Arseli, applies.
        QTest::newRow("method without card on mobilis") << MOBILIS << DJEZZY << "normal" << ARSELI;
        QTest::newRow("no method") << MOBILIS << QString() << QString() << QString();
        QTest::newRow("no operator") << QString() << MOBILIS << "normal" << QString();
    }
    void required_card_type() {
        QFETCH(QString, op);
        QFETCH(QString, method_op);
        QFETCH(QString, key);
        QFETCH(QString, expected);
        std::optional<RechargeMethod> m;
        // Null, as opposed to empty, means that no method is passed. The optional owns the method,
        // so the pointer handed over below stays valid for the whole call.
        if (!method_op.isNull())
            m = method(method_op, key);
        QCOMPARE(text_or_null(parlune::vantro::required_card_type(opt(op), m ? &*m : nullptr)), expected);
    }

    // offers_1 normally asks for Sama. With its card type overridden here the answer falls back to
    // Arseli, as for a method that names no card.
    void required_card_type_empty_card() {
        RechargeMethod m = method(MOBILIS, QStringLiteral("offers_1"));
        m.card_type = QString(QStringLiteral(""));
        QCOMPARE(text_or_null(parlune::vantro::required_card_type(MOBILIS, &m)), ARSELI);
    }

    // Read together, the rows fix the order of the checks: operator and method present, unblocked
    // SIMs of that operator, card type, error state, PIN problem, credit, then readiness. The
    // reason reported belongs to the first check that leaves no candidate. Values must be streamed
    // in the order the columns are declared.
    void choose_sim_data() {
        QTest::addColumn<QString>("op");
        QTest::addColumn<QString>("method_op");  // null: no method
        QTest::addColumn<QString>("key");
        QTest::addColumn<QVariant>("amount");
        QTest::addColumn<QList<SimCandidate>>("candidates");
        QTest::addColumn<QString>("device");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<QString>("card");
        QTest::addColumn<QString>("warning");
        // This null string means absent in every column that uses it: no operator, no method, no
        // device chosen or no card required.
        const QString none;
        const QList<SimCandidate> one_djezzy{sim("dj", kDjz, kReady)};
        QTest::newRow("no operator") << none << DJEZZY << "normal" << QVariant(100) << one_djezzy << none
                                     << "no_operator" << none << "";
        QTest::newRow("no method") << MOBILIS << none << none << QVariant(100)
                                   << QList<SimCandidate>{sim("m", kMob, kReady, "arseli")} << none
                                   << "no_operator" << none << "";
        QTest::newRow("djezzy without djezzy modem")
            << DJEZZY << DJEZZY << "normal" << QVariant(100)
            << QList<SimCandidate>{sim("m", kMob, kReady, "arseli"), sim("o", kOoredoo, kReady)} << none
            << "no_modem" << none << "";
        QTest::newRow("djezzy blocked only")
            << DJEZZY << DJEZZY << "normal" << QVariant(100) << QList<SimCandidate>{sim("dj", kDjz, kBlocked)}
            << none << "no_modem" << none << "";
        QTest::newRow("djezzy chosen") << DJEZZY << DJEZZY << "normal" << QVariant(100) << one_djezzy << "dj"
                                       << "" << none << "";
        QTest::newRow("mobilis normal, only sama")
            << MOBILIS << MOBILIS << "normal" << QVariant(100)
            << QList<SimCandidate>{sim("s", kMob, kReady, "sama")} << none << "no_arseli"
            << "arseli"
            << "";
        QTest::newRow("mobilis offer menu, only arseli")
            << MOBILIS << MOBILIS << "offers_1" << QVariant()
            << QList<SimCandidate>{sim("a", kMob, kReady, "arseli")} << none << "no_sama"
            << "sama"
            << "";
        // A SIM with the required card, even a busy one, keeps untyped SIMs out of consideration,
        // so the answer is to wait and not to use u.
        QTest::newRow("busy sama beats ready untyped")
            << MOBILIS << MOBILIS << "offers_1" << QVariant()
            << QList<SimCandidate>{sim("s", kMob, kBusy, "sama"), sim("u", kMob, kReady)} << none << "busy"
            << "sama"
            << "";
        // With no known Sama SIM an untyped one may serve, but the route then carries
        // card_type_unknown so that the caller can tell it was a guess.
        QTest::newRow("untyped stands in") << MOBILIS << MOBILIS << "offers_1" << QVariant()
                                           << QList<SimCandidate>{sim("u", kMob, kReady)} << "u"
                                           << ""
                                           << "sama"
                                           << "card_type_unknown";
        QTest::newRow("method without card on mobilis")
            << MOBILIS << DJEZZY << "normal" << QVariant(100)
            << QList<SimCandidate>{sim("a", kMob, kReady, "arseli")} << "a"
            << ""
            << "arseli"
            << "";
        // Credit equal to the amount is enough; the next row, with 999 against 1000, is refused.
        QTest::newRow("arseli exactly enough")
            << MOBILIS << MOBILIS << "normal" << QVariant(1000)
            << QList<SimCandidate>{sim("a", kMob, kReady, "arseli", 1000)} << "a"
            << ""
            << "arseli"
            << "";
        QTest::newRow("arseli one short")
            << MOBILIS << MOBILIS << "normal" << QVariant(1000)
            << QList<SimCandidate>{sim("a", kMob, kReady, "arseli", 999)} << none << "insufficient_balance"
            << "arseli"
            << "";
        QTest::newRow("untyped tested on the bare amount")
            << MOBILIS << MOBILIS << "normal" << QVariant(1000)
            << QList<SimCandidate>{sim("u", kMob, kReady, none, 999)} << none << "insufficient_balance"
            << "arseli"
            << "";
        QTest::newRow("untyped with enough") << MOBILIS << MOBILIS << "normal" << QVariant(1000)
                                             << QList<SimCandidate>{sim("u", kMob, kReady, none, 1000)} << "u"
                                             << ""
                                             << "arseli"
                                             << "card_type_unknown";
        // An unread credit does not count as zero: the SIM passes the credit check and can be
        // chosen.
        QTest::newRow("credit never read passes")
            << MOBILIS << MOBILIS << "normal" << QVariant(1000)
            << QList<SimCandidate>{sim("a", kMob, kReady, "arseli")} << "a"
            << ""
            << "arseli"
            << "";
        // Opening the offer menu costs nothing, so a credit of 0 passes even though an amount of
        // 5000 is given.
        QTest::newRow("offer menu spends nothing")
            << MOBILIS << MOBILIS << "offers_1" << QVariant(5000)
            << QList<SimCandidate>{sim("s", kMob, kReady, "sama", 0)} << "s"
            << ""
            << "sama"
            << "";
        QTest::newRow("balance spends nothing")
            << DJEZZY << DJEZZY << "balance" << QVariant(5000)
            << QList<SimCandidate>{sim("dj", kDjz, kReady, none, 0)} << "dj"
            << "" << none << "";
        QTest::newRow("absent amount skips credit")
            << DJEZZY << DJEZZY << "normal" << QVariant()
            << QList<SimCandidate>{sim("dj", kDjz, kReady, none, 0)} << "dj"
            << "" << none << "";
        // A plain comparison would refuse -5 against 0. The SIM is chosen because an amount of
        // zero skips the credit check altogether.
        QTest::newRow("zero amount skips credit")
            << DJEZZY << DJEZZY << "normal" << QVariant(0)
            << QList<SimCandidate>{sim("dj", kDjz, kReady, none, -5)} << "dj"
            << "" << none << "";
        // u2 is ready but its 100 does not cover 500, so it drops out first. Only u1 remains, with
        // enough credit but busy, hence "busy". Checking readiness first would have left u2 and
        // reported insufficient_balance.
        QTest::newRow("credit before readiness")
            << MOBILIS << DJEZZY << "normal" << QVariant(500)
            << QList<SimCandidate>{sim("u1", kMob, kBusy, none, 800), sim("u2", kMob, kReady, none, 100)}
            << none << "busy"
            << "arseli"
            << "";
        QTest::newRow("both short") << MOBILIS << DJEZZY << "normal" << QVariant(500)
                                    << QList<SimCandidate>{sim("u1", kMob, kBusy, none, 100),
                                                           sim("u2", kMob, kReady, none, 100)}
                                    << none << "insufficient_balance"
                                    << "arseli"
                                    << "";
        QTest::newRow("error and busy")
            << DJEZZY << DJEZZY << "normal" << QVariant(100)
            << QList<SimCandidate>{sim("d1", kDjz, kError), sim("d2", kDjz, kBusy)} << none << "busy" << none
            << "";
        // d2 also has a PIN problem, but SIMs in error are removed before the PIN check, so the
        // reason is offline.
        QTest::newRow("all in error")
            << DJEZZY << DJEZZY << "normal" << QVariant(100)
            << QList<SimCandidate>{sim("d1", kDjz, kError), sim("d2", kDjz, kError, none, QVariant(), true)}
            << none << "offline" << none << "";
        // d2 drops out for its error state, then d1 for its PIN, so the PIN check is the one that
        // empties the list.
        QTest::newRow("all pin problems")
            << DJEZZY << DJEZZY << "normal" << QVariant(100)
            << QList<SimCandidate>{sim("d1", kDjz, kReady, none, 5, true), sim("d2", kDjz, kError)} << none
            << "pin_problem" << none << "";
        // This SIM fails three checks at once: PIN, credit (5 against 100) and readiness. The PIN
        // is reported because it is tested first.
        QTest::newRow("pin problem before credit")
            << DJEZZY << DJEZZY << "normal" << QVariant(100)
            << QList<SimCandidate>{sim("d1", kDjz, kBusy, none, 5, true)} << none << "pin_problem" << none
            << "";
        QTest::newRow("highest credit")
            << MOBILIS << MOBILIS << "offers_1" << QVariant()
            << QList<SimCandidate>{sim("u1", kMob, kReady, none, 5000), sim("u2", kMob, kReady, none, 8000)}
            << "u2"
            << ""
            << "sama"
            << "card_type_unknown";
        QTest::newRow("equal credit, smaller id")
            << MOBILIS << MOBILIS << "offers_1" << QVariant()
            << QList<SimCandidate>{sim("u2", kMob, kReady, none, 5000), sim("u1", kMob, kReady, none, 5000)}
            << "u1"
            << ""
            << "sama"
            << "card_type_unknown";
        // Ranking puts any known credit ahead of an unread one, so u2 wins with 0 although u1 has
        // the smaller id.
        QTest::newRow("known 0 before never read")
            << MOBILIS << MOBILIS << "offers_1" << QVariant()
            << QList<SimCandidate>{sim("u1", kMob, kReady), sim("u2", kMob, kReady, none, 0)} << "u2"
            << ""
            << "sama"
            << "card_type_unknown";
        // Credits tie at 0, so the smaller id decides; the differing phone values play no part.
        QTest::newRow("phone number not read")
            << MOBILIS << MOBILIS << "offers_1" << QVariant()
            << QList<SimCandidate>{sim("u1", kMob, kReady, none, 0, false, "0661000000"),
                                   sim("u2", kMob, kReady, none, 0, false, "")}
            << "u1"
            << ""
            << "sama"
            << "card_type_unknown";
        QTest::newRow("other operators never count")
            << OOREDOO << OOREDOO << "normal" << QVariant(100)
            << QList<SimCandidate>{sim("dj", kDjz, kReady, none, 9000), sim("oo", kOoredoo, kBusy)} << none
            << "busy" << none << "";
        // A blocked SIM is dropped before the card types are compared, so s does not shut out u as
        // a busy or failed Sama SIM would.
        QTest::newRow("blocked sama lets an untyped one stand in")
            << MOBILIS << MOBILIS << "offers_1" << QVariant()
            << QList<SimCandidate>{sim("s", kMob, kBlocked, "sama"), sim("u", kMob, kReady)} << "u"
            << ""
            << "sama"
            << "card_type_unknown";
        // Card matching comes before the error check. s is the only candidate kept, and its
        // failure does not bring u back in.
        QTest::newRow("sama in error, untyped ready: offline")
            << MOBILIS << MOBILIS << "offers_1" << QVariant()
            << QList<SimCandidate>{sim("s", kMob, kError, "sama"), sim("u", kMob, kReady)} << none
            << "offline"
            << "sama"
            << "";
        QTest::newRow("arseli with pin problem, untyped ready: pin_problem")
            << MOBILIS << MOBILIS << "normal" << QVariant(100)
            << QList<SimCandidate>{sim("a", kMob, kReady, "arseli", 5000, true),
                                   sim("u", kMob, kReady, none, 5000)}
            << none << "pin_problem"
            << "arseli"
            << "";
        // Djezzy requires no card, so the SIM's own card type does not exclude it; it gets as far
        // as the credit check and fails there with 50 against 100.
        QTest::newRow("djezzy sim with a card type, no card required")
            << DJEZZY << DJEZZY << "normal" << QVariant(100)
            << QList<SimCandidate>{sim("dj", kDjz, kReady, "sama", 50)} << none << "insufficient_balance"
            << none << "";
        QTest::newRow("network alias") << OOREDOO << OOREDOO << "normal" << QVariant(100)
                                       << QList<SimCandidate>{sim("oo", "Nedjma", kReady)} << "oo"
                                       << "" << none << "";
        // The required card is worked out even when no SIM of the operator exists, so the refusal
        // can still say which card is needed.
        QTest::newRow("refusal keeps the required card type")
            << MOBILIS << MOBILIS << "balance" << QVariant()
            << QList<SimCandidate>{sim("o", kOoredoo, kReady)} << none << "no_modem"
            << "sama"
            << "";
        // Operator text that is present but matches no SIM gives no_modem, whereas the null
        // operator in the first row gives no_operator.
        QTest::newRow("empty operator text")
            << "" << DJEZZY << "normal" << QVariant(100) << one_djezzy << none << "no_modem" << none << "";
    }
    void choose_sim() {
        QFETCH(QString, op);
        QFETCH(QString, method_op);
        QFETCH(QString, key);
        QFETCH(QVariant, amount);
        QFETCH(QList<SimCandidate>, candidates);
        QFETCH(QString, device);
        QFETCH(QString, reason);
        QFETCH(QString, card);
        QFETCH(QString, warning);
        std::optional<RechargeMethod> m;
        if (!method_op.isNull())
            m = method(method_op, key);
        // The optional amount is passed on as absent when the row holds an invalid QVariant, which
        // is distinct from 0 in the rows above.
        const Route route =
            parlune::vantro::choose_sim(opt(op), m ? &*m : nullptr, opt_amount(amount), candidates);
        QCOMPARE(text_or_null(route.device_id), device);
        QCOMPARE(route.reason, reason);
        QCOMPARE(text_or_null(route.card_type), card);
        QCOMPARE(route.warning, warning);
    }

    // Every spending Mobilis method wants Arseli; the Sama fee is checked on a Sama-bound variant.
    void choose_sim_sama_fee() {
        RechargeMethod m = method(MOBILIS, QStringLiteral("normal"));
        m.card_type = SAMA;
        // Only the balance varies between calls; the amount stays at 500 and the single SIM is a
        // ready Sama one, so credit alone decides the outcome.
        const auto route_for = [&](qint64 balance) {
            return parlune::vantro::choose_sim(MOBILIS, &m, 500, {sim("s", kMob, kReady, SAMA, balance)});
        };
        // The two balances sit on either side of the limit: sending 500 from a Sama card needs
        // 510, so 509 is refused and 510 is just enough. On an Arseli card the bare amount
        // suffices.
        QCOMPARE(route_for(509).reason, QStringLiteral("insufficient_balance"));
        QCOMPARE(text_or_null(route_for(510).device_id), QStringLiteral("s"));
    }
};

// Generates a main() that creates a QCoreApplication, so the tests need no display. The moc
// include after it is required because the Q_OBJECT class is defined in a .cpp file, and it must
// follow the class definition.
QTEST_GUILESS_MAIN(TestRouting)

#include "test_routing.moc"
