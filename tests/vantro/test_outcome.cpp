/*
 * Checks how the replies to a phone-credit transaction are turned into an outcome, using fixed
 * texts and expected results. Most tests come in pairs: a slot ending in _data fills a table, and
 * the slot of the same name runs once per row. The rows follow an outcome through its stages:
 * classify judges the live replies, finalize settles what is still open, match_pending_sms looks
 * for a later sms in the inbox, and match_reviews settles doubtful entries from a balance gap. A
 * null expected text means that the function must return no value. The last part runs the lookups
 * from several threads and pins the default limit of match_reviews.
 */
#include <QTest>
#include <atomic>
#include <thread>
#include <vector>

#include "helpers.h"
#include "vantro/catalog.h"
#include "vantro/operators.h"
#include "vantro/outcome.h"

using namespace parlune::vantro;
using namespace vantro_test;

namespace {

// A reply with interactive set is a screen that still waits for an answer, so its text cannot
// prove that the operation is finished.
Reply ussd(const QString& text, bool interactive = false) {
    return Reply{text, QStringLiteral("ussd"), interactive};
}
Reply sms(const QString& text) {
    return Reply{text, QStringLiteral("sms"), false};
}

// Builds one inbox entry under the keys the matcher reads. The sender is the same in each entry,
// so no result here depends on it; a row further down succeeds with Content alone.
QVariantMap inbox(const QString& date, const QString& content) {
    return QVariantMap{{QStringLiteral("Date"), date},
                       {QStringLiteral("Content"), content},
                       {QStringLiteral("Phone"), QStringLiteral("600")}};
}

// The confirmation text below ends in this number, so rows passing kNumber match it, while rows
// passing a number with another last digit must not.
const QString kNumber = QStringLiteral("0661234567");
// Only announces a later sms: it holds neither number nor amount, and it must give a pending
// status rather than a success.
const QString kMobilisAck =
    QStringLiteral("Votre demande est prise en charge, un sms vous sera envoy\u00e9.");
// The wording, spelling included, is what the confirmation pattern has to recognise, so correcting
// the French would change what is tested.
const QString kMobilisConfirm = QStringLiteral("Vous avez recharger un montant de 500 DA au 0661234567.");
// The same words weigh differently by source: on a screen they mean failed with operator_rejected,
// in an sms only review with sms_failed.
const QString kFailureSms = QStringLiteral("Transaction \u00e9chou\u00e9e");
// Names another number and amount than the confirmation above. Rows using it therefore pass
// neither, and the success screen is judged by its phrase alone.
const QString kDjezzyOk = QStringLiteral("100 DA credit transmis au 0770123456");
const QString kDjezzyRefusal = QStringLiteral("Service non autorise");
// Counts as a success only when the request is for an offer; otherwise the same screen decides
// nothing.
const QString kOfferOk = QStringLiteral("Offre activ\u00e9e avec succ\u00e8s");

// An outcome from the texts of a data table.
Outcome outcome_of(const QString& status, const QString& reason) {
    // The optional is dereferenced directly, so status has to be one of the four exact status
    // texts. Callers leave out the null text that stands for no outcome.
    return Outcome{*status_of(status), reason};
}

}  // namespace

// Qt Test runs the private slots in the order they are declared. Several slots share their name
// with the function they test, and inside the class the slot hides that function, so those calls
// need the full parlune::vantro:: prefix.
class TestOutcome : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Checks the round trip from status to text and back, so that a stored text always leads to
    // the status it came from.
    void statuses() {
        QStringList texts;
        for (const Status status : STATUSES) {
            texts << status_text(status);
            QCOMPARE(status_of(status_text(status)), std::optional<Status>(status));
        }
        // Compares the whole list, which fixes the order of STATUSES as well as the spelling. A
        // new status must be added here too.
        QCOMPARE(texts, (QStringList{"success", "failed", "review", "pending_sms"}));
        // Only the exact texts name a status.
        for (const char* other : {"", "Success", "success ", "none", "pending"})
            QVERIFY2(!status_of(QString::fromLatin1(other)), other);
        // Equality covers both fields: a different reason alone or a different status alone makes
        // two outcomes unequal. The finalize and match_pending_sms tests rely on this when they
        // compare whole outcomes.
        QVERIFY((Outcome{Status::Success, "manual"}) == (Outcome{Status::Success, "manual"}));
        QVERIFY((Outcome{Status::Success, "manual"}) != (Outcome{Status::Success, "balance_check"}));
        QVERIFY((Outcome{Status::Success, "manual"}) != (Outcome{Status::Failed, "manual"}));
    }

    void search() {
        // The first argument is the pattern, and a null one finds nothing. Without this rule an
        // absent pattern would act as an empty regular expression, which matches any text.
        QVERIFY(!_search(QString(), QStringLiteral("anything")));
        QVERIFY(!_search(QStringLiteral(""), QStringLiteral("")));
        // One check for three properties: the pattern is found inside a longer text, case is
        // ignored, and the dot also matches a line break, which matters for replies spread over
        // several lines.
        QVERIFY(_search(QStringLiteral("a.b"), QStringLiteral("xA\nBy")));
        QVERIFY(!_search(QStringLiteral("a.b"), QString()));
    }

    void confirmation_matches_data() {
        QTest::addColumn<QString>("op");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("number");
        // Held as a QVariant so that a row can tell an absent amount from the amount 0. The first
        // is not looked for, the second has to appear in the text.
        QTest::addColumn<QVariant>("amount");
        QTest::addColumn<bool>("expected");
        QTest::newRow("mobilis number and amount")
            << MOBILIS << kMobilisConfirm << kNumber << QVariant(500) << true;
        QTest::newRow("other number") << MOBILIS << kMobilisConfirm << "0661234568" << QVariant(500) << false;
        // The text says 500 DA, and 50 must not be found inside it: amounts are compared as whole
        // numbers, not as runs of digits.
        QTest::newRow("other amount") << MOBILIS << kMobilisConfirm << kNumber << QVariant(50) << false;
        // With neither number nor amount given, the confirmation pattern is the only condition
        // left.
        QTest::newRow("pattern alone") << MOBILIS << kMobilisConfirm << QString() << kNone << true;
        QTest::newRow("ack is no confirmation") << MOBILIS << kMobilisAck << QString() << kNone << false;
        // This operator's sms is recognised by the phrase of its success screens. The next row
        // drops that phrase and fails although number and amount are both still there.
        QTest::newRow("djezzy uses success")
            << DJEZZY << "500 DA credit transmis vers 0661234567" << kNumber << QVariant(500) << true;
        QTest::newRow("djezzy no phrase")
            << DJEZZY << "500 DA vers 0661234567" << kNumber << QVariant(500) << false;
        QTest::newRow("ooredoo success")
            << OOREDOO << "Recharge de l'abonn\u00e9 0661234567 : 200 DA" << kNumber << QVariant(200) << true;
        // Zero is a real value to search for. If it were treated as absent, this row would match
        // on the pattern alone; the final digit of 500 must not count as a 0 either.
        QTest::newRow("amount 0 looked for")
            << MOBILIS << kMobilisConfirm << QString() << QVariant(0) << false;
        QTest::newRow("amount 0 found")
            << MOBILIS << "Vous avez recharger un montant de 0 DA" << QString() << QVariant(0) << true;
        // Without a profile there are no patterns to try, so even a text that confirms for another
        // operator is no confirmation.
        QTest::newRow("no profile") << "Orange" << kMobilisConfirm << QString() << kNone << false;
        QTest::newRow("empty operator") << "" << kMobilisConfirm << QString() << kNone << false;
    }
    void confirmation_matches() {
        QFETCH(QString, op);
        QFETCH(QString, text);
        QFETCH(QString, number);
        QFETCH(QVariant, amount);
        QFETCH(bool, expected);
        // opt_amount turns the table's QVariant into the optional amount that the function takes.
        QCOMPARE(parlune::vantro::confirmation_matches(op, text, number, opt_amount(amount)), expected);
    }

    void classify_data() {
        QTest::addColumn<QString>("op");
        QTest::addColumn<QList<Reply>>("replies");
        QTest::addColumn<QString>("number");
        QTest::addColumn<QVariant>("amount");
        QTest::addColumn<bool>("offer");
        QTest::addColumn<QString>("status");  // null: no outcome
        QTest::addColumn<QString>("reason");
        // A default-constructed QString is null, and that is what the test checks with isNull. It
        // serves both as the expected result "no outcome" and as a number that is not to be looked
        // for.
        const QString none;
        QTest::newRow("only empty texts")
            << DJEZZY << QList<Reply>{ussd(""), sms("")} << none << kNone << false << none << none;
        QTest::newRow("no replies") << DJEZZY << QList<Reply>{} << none << kNone << false << none << none;
        QTest::newRow("operator without profile")
            << "Orange" << QList<Reply>{ussd(kDjezzyOk)} << none << kNone << false << none << none;
        QTest::newRow("absent operator")
            << QString() << QList<Reply>{ussd(kDjezzyOk)} << none << kNone << false << none << none;
        // A refusal counts on any screen, not just the last. Here a success screen follows it and
        // the result is still failed.
        QTest::newRow("refusal earlier beats success")
            << DJEZZY << QList<Reply>{ussd(kDjezzyRefusal), ussd(kDjezzyOk)} << none << kNone << false
            << "failed"
            << "operator_rejected";
        // Unlike a success, a refusal also counts on a screen that waits for an answer.
        QTest::newRow("refusal on a menu")
            << DJEZZY << QList<Reply>{ussd(kDjezzyRefusal + "\n1. Retour", true)} << none << kNone << false
            << "failed"
            << "operator_rejected";
        // Refusals are checked before sms, so a screen refusal wins even over a confirmation with
        // the right number and amount.
        QTest::newRow("refusal beats confirmation sms")
            << MOBILIS << QList<Reply>{ussd("Transaction \u00e9chou\u00e9e"), sms(kMobilisConfirm)} << kNumber
            << QVariant(500) << false << "failed"
            << "operator_rejected";
        QTest::newRow("confirmation sms") << MOBILIS << QList<Reply>{ussd(kMobilisAck), sms(kMobilisConfirm)}
                                          << kNumber << QVariant(500) << false << "success"
                                          << "sms_confirmed";
        // The sms confirms some other recharge, so it proves nothing about this one. The result is
        // no outcome rather than a failure.
        QTest::newRow("confirmation with other number")
            << MOBILIS << QList<Reply>{sms(kMobilisConfirm)} << "0661234568" << QVariant(500) << false << none
            << none;
        QTest::newRow("confirmation with other amount") << MOBILIS << QList<Reply>{sms(kMobilisConfirm)}
                                                        << kNumber << QVariant(200) << false << none << none;
        QTest::newRow("pattern alone decides")
            << MOBILIS << QList<Reply>{sms(kMobilisConfirm)} << none << kNone << false << "success"
            << "sms_confirmed";
        // Confirmation is looked for in all sms before failure is, so the order of arrival does
        // not matter. The failure sms comes first here and loses.
        QTest::newRow("confirmation and failure sms")
            << MOBILIS << QList<Reply>{sms(kFailureSms), sms(kMobilisConfirm)} << kNumber << QVariant(500)
            << false << "success"
            << "sms_confirmed";
        // A failure sms asks for a review instead of giving failed, and it replaces the pending
        // status that the acknowledgement screen would give by itself.
        QTest::newRow("failure sms") << MOBILIS << QList<Reply>{ussd(kMobilisAck), sms(kFailureSms)}
                                     << kNumber << QVariant(500) << false << "review"
                                     << "sms_failed";
        QTest::newRow("djezzy sms by success pattern")
            << DJEZZY << QList<Reply>{sms("500 DA credit transmis vers 0661234567")} << kNumber
            << QVariant(500) << false << "success"
            << "sms_confirmed";
        // Refusal phrases are looked for on screens only, so an sms with such a phrase does not
        // fail the transaction.
        QTest::newRow("failure phrase in sms is no refusal")
            << MOBILIS << QList<Reply>{sms("error 42")} << none << kNone << false << none << none;
        QTest::newRow("only unrelated sms") << MOBILIS << QList<Reply>{sms("Bonjour"), sms("Promo")} << none
                                            << kNone << false << none << none;
        // The success phrase is present, but the screen still offers a choice, so the operation
        // may not have been carried out yet.
        QTest::newRow("success on a prompt")
            << DJEZZY << QList<Reply>{ussd(kDjezzyOk + "\n1. Confirmer", true)} << none << kNone << false
            << none << none;
        // A success phrase counts on the last screen only. The later "Merci" takes that place and
        // holds no such phrase, so nothing is decided.
        QTest::newRow("success only on earlier screen")
            << DJEZZY << QList<Reply>{ussd(kDjezzyOk), ussd("Merci")} << none << kNone << false << none
            << none;
        QTest::newRow("success on last screen")
            << DJEZZY << QList<Reply>{ussd("1. Confirmer", true), ussd(kDjezzyOk)} << none << kNone << false
            << "success"
            << "operator_success";
        // The last screen is the last reply that is not an sms. An unrelated sms arriving
        // afterwards does not take its place.
        QTest::newRow("last screen after sms")
            << OOREDOO << QList<Reply>{ussd("realisee avec succes"), sms("Bonjour")} << none << kNone << false
            << "success"
            << "operator_success";
        QTest::newRow("offer screen, not an offer")
            << DJEZZY << QList<Reply>{ussd(kOfferOk)} << none << kNone << false << none << none;
        QTest::newRow("offer delivered")
            << DJEZZY << QList<Reply>{ussd(kOfferOk)} << none << kNone << true << "success"
            << "offer_delivered";
        QTest::newRow("mobilis ack") << MOBILIS << QList<Reply>{ussd(kMobilisAck)} << kNumber << QVariant(500)
                                     << false << "pending_sms"
                                     << "sms_expected";
        // The offer check comes before the pending check. The screen names neither number nor
        // amount, although both are given: they are required of a confirmation sms, not of a
        // screen.
        QTest::newRow("mobilis offer delivered before sms rule")
            << MOBILIS << QList<Reply>{ussd("Offre transf\u00e9r\u00e9e avec succ\u00e8s")} << kNumber
            << QVariant(500) << true << "success"
            << "offer_delivered";
        QTest::newRow("mobilis ack for an offer")
            << MOBILIS << QList<Reply>{ussd(kMobilisAck)} << kNumber << kNone << true << "pending_sms"
            << "sms_expected";
        QTest::newRow("amount 0 looked for") << MOBILIS << QList<Reply>{sms(kMobilisConfirm)} << kNumber
                                             << QVariant(0) << false << none << none;
        QTest::newRow("absent amount not looked for")
            << MOBILIS << QList<Reply>{sms(kMobilisConfirm)} << kNumber << kNone << false << "success"
            << "sms_confirmed";
        QTest::newRow("empty screen dropped before the last-screen rule")
            << DJEZZY << QList<Reply>{ussd(kDjezzyOk), ussd("")} << none << kNone << false << "success"
            << "operator_success";
        QTest::newRow("no success phrase")
            << DJEZZY << QList<Reply>{ussd("Merci")} << none << kNone << false << none << none;
        // Sms are judged before the success screen, so a failure sms turns what would be
        // operator_success into a review.
        QTest::newRow("failure sms beats a success screen")
            << DJEZZY << QList<Reply>{ussd(kDjezzyOk), sms(kFailureSms)} << none << kNone << false << "review"
            << "sms_failed";
        // A waiting last screen blocks success by screen only; the confirmation sms was already
        // accepted before that rule is reached.
        QTest::newRow("confirmation sms despite a prompt last")
            << MOBILIS << QList<Reply>{sms(kMobilisConfirm), ussd("1. Retour", true)} << kNumber
            << QVariant(500) << false << "success"
            << "sms_confirmed";
        QTest::newRow("offer screen on a prompt")
            << DJEZZY << QList<Reply>{ussd(kOfferOk + "\n1. Retour", true)} << none << kNone << true << none
            << none;
        // When an offer is requested but no offer phrase is found, the ordinary success phrase is
        // still tried, and the reason shows which of the two matched.
        QTest::newRow("offer with a plain success screen")
            << DJEZZY << QList<Reply>{ussd(kDjezzyOk)} << none << kNone << true << "success"
            << "operator_success";
        // The source is compared exactly: "SMS" in capitals is not "sms", so the text is read as a
        // screen and its refusal phrase counts.
        QTest::newRow("source other than sms is a screen")
            << DJEZZY << QList<Reply>{Reply{kDjezzyRefusal, QStringLiteral("SMS"), false}} << none << kNone
            << false << "failed"
            << "operator_rejected";
        // \s and case folding must cover a no-break space and accented capitals.
        QTest::newRow("failure sms, no-break space and capitals")
            << MOBILIS << QList<Reply>{sms(QStringLiteral("TRANSACTION\u00a0\u00c9CHOU\u00c9E"))} << none
            << kNone << false << "review"
            << "sms_failed";
        QTest::newRow("arabic confirmation, no-break space")
            << MOBILIS
            << QList<Reply>{sms(QStringLiteral(
                   "\u062a\u0645\u00a0\u0634\u062d\u0646 500 DA \u0644\u0644\u0631\u0642\u0645 0661234567"))}
            << kNumber << QVariant(500) << false << "success"
            << "sms_confirmed";
    }
    void classify() {
        QFETCH(QString, op);
        QFETCH(QList<Reply>, replies);
        QFETCH(QString, number);
        QFETCH(QVariant, amount);
        QFETCH(bool, offer);
        QFETCH(QString, status);
        QFETCH(QString, reason);
        const auto outcome = parlune::vantro::classify(op, replies, number, opt_amount(amount), offer);
        // On a mismatch QCOMPARE leaves the function, so past this line a missing outcome is an
        // expected one and a present outcome can be dereferenced.
        QCOMPARE(outcome.has_value(), !status.isNull());
        if (!outcome)
            return;
        QCOMPARE(status_text(outcome->status), status);
        QCOMPARE(outcome->reason, reason);
    }

    void finalize_data() {
        QTest::addColumn<QString>("live_status");
        QTest::addColumn<QString>("live_reason");
        QTest::addColumn<bool>("responded");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("reason");
        // A live outcome passes through unchanged whatever responded says. Only when there is none
        // does the flag matter, and then it picks the reason: no_clear_success after a reply,
        // no_response after silence. The status is review in both cases.
        QTest::newRow("pending stays") << "pending_sms"
                                       << "sms_expected" << true << "pending_sms"
                                       << "sms_expected";
        QTest::newRow("success stays") << "success"
                                       << "operator_success" << false << "success"
                                       << "operator_success";
        QTest::newRow("failed stays") << "failed"
                                      << "operator_rejected" << true << "failed"
                                      << "operator_rejected";
        QTest::newRow("none, responded") << QString() << QString() << true << "review"
                                         << "no_clear_success";
        QTest::newRow("none, silent") << QString() << QString() << false << "review"
                                      << "no_response";
    }
    void finalize() {
        QFETCH(QString, live_status);
        QFETCH(QString, live_reason);
        QFETCH(bool, responded);
        QFETCH(QString, status);
        QFETCH(QString, reason);
        std::optional<Outcome> live;
        // A null status leaves the optional empty, which is how a row says that live
        // classification reached no outcome. It also keeps the null text away from outcome_of.
        if (!live_status.isNull())
            live = outcome_of(live_status, live_reason);
        QCOMPARE(parlune::vantro::finalize(live, responded), outcome_of(status, reason));
    }

    void match_pending_sms_data() {
        QTest::addColumn<QString>("op");
        QTest::addColumn<QList<QVariantMap>>("messages");
        QTest::addColumn<QString>("number");
        QTest::addColumn<QVariant>("amount");
        QTest::addColumn<QString>("after");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("reason");
        const QString bound = QStringLiteral("2024-05-01 10:00:00");
        // Equal to the bound on purpose: the bound is inclusive, so a message from the same second
        // counts, while one dated a second earlier does not.
        const QString at = bound;
        const QString before = QStringLiteral("2024-05-01 09:59:59");
        const QString later = QStringLiteral("2024-05-01 10:03:00");
        const QString none;
        // Differs from the confirmation text only in the last digit of the number.
        const QString wrong_number =
            QStringLiteral("Vous avez recharger un montant de 500 DA au 0661234568.");
        QTest::newRow("at the bound") << MOBILIS << QList<QVariantMap>{inbox(at, kMobilisConfirm)} << kNumber
                                      << QVariant(500) << bound << "success"
                                      << "sms_confirmed";
        QTest::newRow("a second earlier") << MOBILIS << QList<QVariantMap>{inbox(before, kMobilisConfirm)}
                                          << kNumber << QVariant(500) << bound << none << none;
        // A message without a date cannot be shown to be recent enough, so any real bound excludes
        // it. With the empty bound of the next row it is accepted.
        QTest::newRow("no date") << MOBILIS
                                 << QList<QVariantMap>{QVariantMap{
                                        {QStringLiteral("Content"), kMobilisConfirm}}}
                                 << kNumber << QVariant(500) << bound << none << none;
        QTest::newRow("no date, empty bound")
            << MOBILIS << QList<QVariantMap>{QVariantMap{{QStringLiteral("Content"), kMobilisConfirm}}}
            << kNumber << QVariant(500) << QString() << "success"
            << "sms_confirmed";
        QTest::newRow("empty inbox") << MOBILIS << QList<QVariantMap>{} << kNumber << QVariant(500) << bound
                                     << none << none;
        QTest::newRow("older only") << MOBILIS << QList<QVariantMap>{inbox(before, kFailureSms)} << kNumber
                                    << QVariant(500) << bound << none << none;
        // This row and the next swap the dates of the two messages and expect the same result: a
        // matching confirmation wins over a failure whichever is newer.
        QTest::newRow("confirmation newer than failure")
            << MOBILIS << QList<QVariantMap>{inbox(later, kMobilisConfirm), inbox(at, kFailureSms)} << kNumber
            << QVariant(500) << bound << "success"
            << "sms_confirmed";
        QTest::newRow("confirmation older than failure")
            << MOBILIS << QList<QVariantMap>{inbox(later, kFailureSms), inbox(at, kMobilisConfirm)} << kNumber
            << QVariant(500) << bound << "success"
            << "sms_confirmed";
        // The confirmation is for another number and drops out, which leaves the failure to
        // decide. A failure sms counts although it names neither number nor amount.
        QTest::newRow("other number and failure")
            << MOBILIS << QList<QVariantMap>{inbox(at, wrong_number), inbox(later, kFailureSms)} << kNumber
            << QVariant(500) << bound << "review"
            << "sms_failed";
        QTest::newRow("other number alone") << MOBILIS << QList<QVariantMap>{inbox(at, wrong_number)}
                                            << kNumber << QVariant(500) << bound << none << none;
        QTest::newRow("other amount and failure")
            << MOBILIS << QList<QVariantMap>{inbox(later, kMobilisConfirm), inbox(at, kFailureSms)} << kNumber
            << QVariant(200) << bound << "review"
            << "sms_failed";
        QTest::newRow("other amount alone") << MOBILIS << QList<QVariantMap>{inbox(at, kMobilisConfirm)}
                                            << kNumber << QVariant(200) << bound << none << none;
        QTest::newRow("failure sms in capitals")
            << MOBILIS
            << QList<QVariantMap>{inbox(later, QStringLiteral("TRANSACTION\u00a0\u00c9CHOU\u00c9E"))}
            << kNumber << QVariant(500) << bound << "review"
            << "sms_failed";
        // Dates are compared character by character. "2024-5-01" and "2024-05-01" first differ
        // after "2024-", where 5 sorts above 0, so the message passes as later although its time
        // is an hour before the bound. The order is right only for zero-padded dates.
        QTest::newRow("date compared as text, not as time")
            << MOBILIS << QList<QVariantMap>{inbox(QStringLiteral("2024-5-01 09:00:00"), kMobilisConfirm)}
            << kNumber << QVariant(500) << bound << "success"
            << "sms_confirmed";
        // Failure wording does not depend on an operator profile, so it is still found here. The
        // confirmation patterns do, which is why the next row gives nothing.
        QTest::newRow("no profile, failure") << "Orange" << QList<QVariantMap>{inbox(at, kFailureSms)}
                                             << kNumber << QVariant(500) << bound << "review"
                                             << "sms_failed";
        QTest::newRow("no profile, confirmation")
            << "Orange" << QList<QVariantMap>{inbox(at, kMobilisConfirm)} << kNumber << QVariant(500) << bound
            << none << none;
        // The bound applies to failures as well, so an old failure cannot put a new transaction
        // under review.
        QTest::newRow("failure older than the bound ignored")
            << MOBILIS << QList<QVariantMap>{inbox(before, kFailureSms), inbox(later, "Promo")} << kNumber
            << QVariant(500) << bound << none << none;
        QTest::newRow("djezzy sms") << DJEZZY
                                    << QList<QVariantMap>{inbox(later,
                                                                "500 DA credit transmis vers 0661234567")}
                                    << kNumber << QVariant(500) << bound << "success"
                                    << "sms_confirmed";
    }
    void match_pending_sms() {
        QFETCH(QString, op);
        QFETCH(QList<QVariantMap>, messages);
        QFETCH(QString, number);
        QFETCH(QVariant, amount);
        QFETCH(QString, after);
        QFETCH(QString, status);
        QFETCH(QString, reason);
        const auto outcome =
            parlune::vantro::match_pending_sms(op, messages, number, opt_amount(amount), after);
        QCOMPARE(outcome.has_value(), !status.isNull());
        if (outcome)
            QCOMPARE(*outcome, outcome_of(status, reason));
    }

    void match_reviews_data() {
        // Each pair holds a debit and whether it is already counted. A counted debit that did not
        // go through adds its amount to the gap, and an uncounted one that did go through
        // subtracts it. The search wants the one set of T and F choices that gives exactly this
        // gap.
        QTest::addColumn<qint64>("gap");
        QTest::addColumn<QList<ReviewPair>>("pairs");
        QTest::addColumn<int>("limit");
        QTest::addColumn<QString>("expected");  // "TF..." or null for nothing
        // No pairs means nothing to decide, so the result is no value even though a gap of 0 would
        // fit.
        QTest::newRow("empty") << qint64(0) << QList<ReviewPair>{} << 8 << QString();
        QTest::newRow("counted, gap 0") << qint64(0) << QList<ReviewPair>{{100, true}} << 8 << "T";
        QTest::newRow("counted, gap +100") << qint64(100) << QList<ReviewPair>{{100, true}} << 8 << "F";
        // A counted debit of 100 can explain a gap of 0 or +100 but never -50, so there is no
        // solution.
        QTest::newRow("counted, gap -50") << qint64(-50) << QList<ReviewPair>{{100, true}} << 8 << QString();
        QTest::newRow("not counted, gap 0") << qint64(0) << QList<ReviewPair>{{100, false}} << 8 << "F";
        QTest::newRow("not counted, gap -100") << qint64(-100) << QList<ReviewPair>{{100, false}} << 8 << "T";
        // The three rows using these pairs each have one solution: -250 needs only the second
        // debit, -350 needs both, and -100 only the first.
        const QList<ReviewPair> two{{100, false}, {250, false}};
        QTest::newRow("two, -250") << qint64(-250) << two << 8 << "FT";
        QTest::newRow("two, -350") << qint64(-350) << two << 8 << "TT";
        QTest::newRow("two, -100") << qint64(-100) << two << 8 << "TF";
        // Either debit explains -100 equally well. Two solutions are as useless as none, so no
        // value is returned instead of a guess.
        QTest::newRow("two alike: second match")
            << qint64(-100) << QList<ReviewPair>{{100, false}, {100, false}} << 8 << QString();
        // A debit of 0 changes nothing whether it went through or not, so each solution appears
        // twice and the answer is never unique.
        QTest::newRow("debit 0 always twice")
            << qint64(-100) << QList<ReviewPair>{{100, false}, {0, true}} << 8 << QString();
        // Both counted debits failed, giving 100 + 50 = 150, and the uncounted 70 did not go
        // through and adds nothing.
        QTest::newRow("mixed counted")
            << qint64(150) << QList<ReviewPair>{{100, true}, {50, true}, {70, false}} << 8 << "FFF";
        QList<ReviewPair> eight;
        // Powers of two give each subset its own sum, so each reachable gap has exactly one
        // solution. For -(1 + 4 + 128) these are the first, third and eighth pairs.
        for (int i = 0; i < 8; ++i)
            eight << ReviewPair{qint64(1) << i, false};
        QTest::newRow("eight searched") << qint64(-(1 + 4 + 128)) << eight << 8 << "TFTFFFFT";
        QTest::newRow("eight, all through") << qint64(-255) << eight << 8 << "TTTTTTTT";
        QList<ReviewPair> nine = eight;
        nine << ReviewPair{256, false};
        // The gap has a unique solution, all nine through, as the next row shows with a limit of
        // 9. Only the number of pairs makes this one return nothing; the limit keeps the search,
        // which doubles with each pair, small.
        QTest::newRow("nine over the limit") << qint64(-511) << nine << 8 << QString();
        QTest::newRow("nine with limit 9") << qint64(-511) << nine << 9 << "TTTTTTTTT";
        QTest::newRow("limit 0, one pair") << qint64(0) << QList<ReviewPair>{{100, true}} << 0 << QString();
        // All three through would explain the gap of 0 uniquely, but the list is longer than the
        // limit and is refused as a whole, not cut to two pairs.
        QTest::newRow("limit 2, three pairs")
            << qint64(0) << QList<ReviewPair>{{1, true}, {2, true}, {4, true}} << 2 << QString();
    }
    void match_reviews() {
        QFETCH(qint64, gap);
        QFETCH(QList<ReviewPair>, pairs);
        QFETCH(int, limit);
        QFETCH(QString, expected);
        const auto result = parlune::vantro::match_reviews(gap, pairs, limit);
        QCOMPARE(result.has_value(), !expected.isNull());
        if (!result)
            return;
        QString flags;
        // Writes one letter per pair in input order, so a failed comparison shows which pair was
        // judged wrongly.
        for (bool through : *result)
            flags += through ? u'T' : u'F';
        QCOMPARE(flags, expected);
    }

    // The tables and cached patterns are read from several threads at once without a lock.
    void concurrent_use() {
        const QList<Reply> replies{ussd(kMobilisAck), sms(kMobilisConfirm)};
        // The workers only count mismatches, and the check comes after they have finished.
        // QCOMPARE inside the lambda would return from that lambda alone and leave the test
        // function running.
        std::atomic<int> wrong{0};
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; ++t) {
            threads.emplace_back([&] {
                for (int i = 0; i < 300; ++i) {
                    const auto outcome = parlune::vantro::classify(MOBILIS, replies, kNumber, 500);
                    if (!outcome || outcome->reason != REASON_SMS_CONFIRMED)
                        ++wrong;
                    if (parlune::vantro::number_from_text(kMobilisConfirm) != kNumber)
                        ++wrong;
                    if (!parlune::vantro::mentions_amount(kMobilisConfirm, 500))
                        ++wrong;
                    // Pins the size of this operator's method table, so adding or removing a
                    // method means changing the 8 here.
                    if (parlune::vantro::methods_for(MOBILIS).size() != 8)
                        ++wrong;
                }
            });
        }
        // The lambdas hold references to replies and wrong, so all threads must end before these
        // locals do. A std::thread destroyed while still joinable would also terminate the
        // program.
        for (auto& thread : threads)
            thread.join();
        QCOMPARE(wrong.load(), 0);
    }

    // Fixes the default limit at exactly 8 from both sides: nine pairs are refused, and the same
    // list without its last entry is solved. Both gaps, -511 and -255, are the full sums and so
    // have one solution each.
    void match_reviews_default_limit() {
        QList<ReviewPair> nine;
        for (int i = 0; i < 9; ++i)
            nine << ReviewPair{qint64(1) << i, false};
        QVERIFY(!parlune::vantro::match_reviews(-511, nine));
        nine.removeLast();
        QVERIFY(parlune::vantro::match_reviews(-255, nine));
    }
};

// Provides a main with a QCoreApplication, so no display is needed. The moc include after it is
// required because the Q_OBJECT class is defined in a .cpp file and its generated code has to be
// compiled along with it.
QTEST_GUILESS_MAIN(TestOutcome)

#include "test_outcome.moc"
