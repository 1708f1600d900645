// The top-up page over real stores in a temporary folder, simulated modems and a recording session
// screen: number and operator, types and amounts, the SIM choice, the checks and the ticket, the PIN
// and the settings file, the result display and the recent top-ups.
#include "app/config.h"
#include "app/secure.h"
#include "base/log.h"
#include "finders.h"
#include "i18n/strings.h"
#include "modem/manager.h"
#include "modem/simulator.h"
#include "monitor/book.h"
#include "monitor/maintenance.h"
#include "painted_text.h"
#include "recording_session.h"
#include "scripted_prompts.h"
#include "storage/history.h"
#include "storage/sims.h"
#include "ui/kit/format.h"
#include "ui/theme/stylesheet.h"
#include "ui/theme/theme.h"
#include "ui/vantro/blocks.h"
#include "ui/vantro/proof.h"
#include "ui/vantro/ticket_dialog.h"
#include "ui/vantro/vantro_form.h"
#include "ui/vantro/vantro_page.h"
#include "ui_fixture.h"
#include "ui_text.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QDir>
#include <QFrame>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QRegularExpression>
#include <QStackedLayout>
#include <QtTest>
#include <algorithm>
#include <chrono>
#include <memory>
#include <mutex>
#include <thread>

using namespace parlune;
using parlune::ui::vantro::VantroForm;
using namespace Qt::Literals::StringLiterals;
using parlune::ui::vantro::VantroPage;

namespace {

// The simulated modem's clock stands still until the test releases it, then runs an hour ahead: a reply
// is ready only after the release, so a check lasts as long as the test needs, however slow the machine.
class HeldClock : public modem::SimScheduler {
public:
    // Until release() each call returns the same start_, so a reply due at start_ + 1 s is not yet
    // due, however long the test takes. Afterwards the real time plus one hour puts such a
    // deadline well in the past. The mutex is needed because the test thread releases the clock
    // while other threads may read it.
    TimePoint now() const override {
        std::lock_guard g(mutex_);
        return released_ ? Clock::now() + std::chrono::hours(1) : start_;
    }
    // Turns a deadline on this clock into a delay on the real scheduler. While held, a task for
    // start_ + 1 s gets a delay of 1 s; once released, when - now() is about minus one hour, is
    // raised to zero, and the task runs at once. The lock must not be held here, because now()
    // takes the same non-recursive mutex.
    void call_at(TimePoint when, std::function<void()> task) override {
        real_->call_at(real_->now() + std::max(Clock::duration::zero(), when - now()), std::move(task));
    }
    // One way only: nothing sets released_ back, so a test needs a new clock for each held phase.
    // Tasks already handed to the real scheduler keep the delay they were given.
    void release() {
        std::lock_guard g(mutex_);
        released_ = true;
    }

private:
    const std::shared_ptr<modem::ThreadSimScheduler> real_ = std::make_shared<modem::ThreadSimScheduler>();
    const TimePoint start_ = Clock::now();
    // Mutable so that the const now() can lock it; it guards released_ alone, since start_ and
    // real_ are const after construction.
    mutable std::mutex mutex_;
    bool released_ = false;
};

const QString kDjezzy = QStringLiteral("0770123456");
const QString kMobilis = QStringLiteral("0661234567");

// Fills a list entry by hand, without asking the manager. That lets a test announce a state, such
// as "busy", that differs from what the simulated modem really does, or list a modem that is not
// in the fleet at all. Fields not set here keep their defaults.
modem::ModemInfo info(const QString& id, const QString& network,
                      const QString& state = QStringLiteral("ready")) {
    modem::ModemInfo m;
    m.device_id = id;
    m.operator_name = network;
    m.state = state;
    return m;
}

// The interface laid out right to left while it lives, as the program does in Arabic.
struct RightToLeft {
    // The layout direction is global to the application, so declare this object before the Env:
    // locals are destroyed in reverse order, and the page is then gone before the direction flips
    // back. Copying is deleted because the end of a copy would restore left to right while the
    // first object still lives.
    RightToLeft() { QApplication::setLayoutDirection(Qt::RightToLeft); }
    ~RightToLeft() { QApplication::setLayoutDirection(Qt::LeftToRight); }
    RightToLeft(const RightToLeft&) = delete;
    RightToLeft& operator=(const RightToLeft&) = delete;
};

// Where the first Arabic letter of `line` stands, or -1.
qsizetype first_arabic(const QString& line) {
    // The range covers the basic Arabic block only. On a painted line the index counts from the
    // left edge, so a smaller index means further left. With no Arabic at all the result is -1,
    // which makes a check such as "code index < first_arabic" fail instead of passing by accident.
    static const QRegularExpression arabic(QStringLiteral("[\\x{0600}-\\x{06FF}]"));
    return line.indexOf(arabic);
}

}  // namespace

// The page's widgets found by their names, and what its form holds.
struct Parts {
    // Members are initialised in the order of their declaration, not of this list, and several
    // look inside an earlier one: form serves most of them, type_box serves method_hint, result
    // serves its badge, title and text. Keep the declarations in that order, or a lookup starts
    // from an uninitialised pointer.
    explicit Parts(const QWidget* page)
        : form(test::only<VantroForm>(page)),
          stack(test::child<QStackedLayout>(page, QStringLiteral("vantroStack"))),
          card(form),
          clear(test::child<QPushButton>(form, QStringLiteral("link"))),
          number(test::child<QLineEdit>(form, QStringLiteral("rcNumber"))),
          op_logo(test::child<QLabel>(form, QStringLiteral("opLogo"))),
          op_name(test::child<QLabel>(form, QStringLiteral("opPill"))),
          number_err(test::part<QLabel>(form, QStringLiteral("numberError"))),
          type_box(test::child<QWidget>(form, QStringLiteral("typeBox"))),
          method_hint(test::child<QLabel>(type_box, QStringLiteral("small"))),
          amount_box(test::child<QWidget>(form, QStringLiteral("amountBox"))),
          amount_title(test::part<QLabel>(form, QStringLiteral("amountTitle"))),
          custom_row(test::child<QWidget>(form, QStringLiteral("customRow"))),
          custom(test::child<QLineEdit>(form, QStringLiteral("rcInput"))),
          route_logo(test::child<QLabel>(form, QStringLiteral("routeLogo"))),
          route_label(test::child<QLabel>(form, QStringLiteral("routeLabel"))),
          modem_note(test::part<QLabel>(form, QStringLiteral("modemNote"))),
          pin(test::child<QLineEdit>(form, QStringLiteral("pin"))),
          remember(test::child<QCheckBox>(form, QStringLiteral("remember"))),
          preview(test::part<QLabel>(page, QStringLiteral("preview"))),
          error(test::part<QLabel>(page, QStringLiteral("sendError"))),
          go(test::child<QPushButton>(page, QStringLiteral("rcNext"))),
          session_title(test::child<QLabel>(page, QStringLiteral("sessionTitle"))),
          back(test::part<QPushButton>(page, QStringLiteral("newTopUp"))),
          result(test::child<QFrame>(page, QStringLiteral("rcResult"))),
          result_badge(test::child<QLabel>(result, QStringLiteral("rcBadge"))),
          result_title(test::child<QLabel>(result, QStringLiteral("rcResultTitle"))),
          result_sub(test::child<QLabel>(result, QStringLiteral("muted"))),
          recent_list(test::child<QListView>(page, QStringLiteral("recentRows"))) {}

    // These accessors ask the form on every call, so a Parts taken before a click still answers
    // with the state after it.
    const vantro::Route& route() const { return form->route(); }
    std::optional<QString> operator_name() const { return form->operator_name(); }
    const std::optional<vantro::RechargeMethod>& method() const { return form->method(); }
    std::optional<qint64> amount() const { return form->amount(); }
    QString offer_label() const { return form->offer_label(); }
    // The type pills shown, with their type's key, in order.
    QList<std::pair<QString, QPushButton*>> method_buttons() const {
        // Searched anew on each call, so that a Parts made before a change of operator or type
        // returns the pills of the current one. Do not keep the returned pointers across such a
        // change. The key comes from the button's "method" property, which does not depend on the
        // language.
        QList<std::pair<QString, QPushButton*>> out;
        for (QPushButton* b : test::children<QPushButton>(type_box, QStringLiteral("pill")))
            out.append({b->property("method").toString(), b});
        return out;
    }
    // The amount or offer pills shown, with their amount, in order.
    QList<std::pair<QPushButton*, qint64>> amount_buttons() const {
        // Plain amounts and offers have different object names but the same "amount" property, so
        // both kinds are gathered in one list. Other buttons inside the box are left out by the
        // name test.
        QList<std::pair<QPushButton*, qint64>> out;
        for (QPushButton* b : amount_box->findChildren<QPushButton*>())
            if (b->objectName() == QLatin1String("amt") || b->objectName() == QLatin1String("offer"))
                out.append({b, b->property("amount").toLongLong()});
        return out;
    }
    // The checked amount or offer pill, if any.
    QPushButton* checked_amount() const {
        // Gives the first checked pill and null when the amount was typed or none is chosen.
        // Comparing the pointer, not the amount, tells two offers of the same price apart.
        for (const auto& [b, amount] : amount_buttons())
            if (b->isChecked())
                return b;
        return nullptr;
    }

    // Plain pointers into the page: a Parts must not be used after its page is destroyed.
    VantroForm* form;
    QStackedLayout* stack;
    QFrame* card;
    QPushButton* clear;
    QLineEdit* number;
    QLabel* op_logo;
    QLabel* op_name;
    QLabel* number_err;
    QWidget* type_box;
    QLabel* method_hint;
    QWidget* amount_box;
    QLabel* amount_title;
    QWidget* custom_row;
    QLineEdit* custom;
    QLabel* route_logo;
    QLabel* route_label;
    QLabel* modem_note;
    QLineEdit* pin;
    QCheckBox* remember;
    QLabel* preview;
    QLabel* error;
    QPushButton* go;
    QLabel* session_title;
    QPushButton* back;
    QFrame* result;
    QLabel* result_badge;
    QLabel* result_title;
    QLabel* result_sub;
    QListView* recent_list;
};

// A page over the shared world; its session screen records what it is handed, and the ticket is answered
// as `answer` says.
// The session screen is made at once unless `lazy`, as the program makes it on the first send.
struct VantroPageEnv : test::UiFixture {
    // The page gets a factory instead of a finished screen, and `panel` is set only when the page
    // calls it. The lambda keeps `this`, so an Env must stay where it was built while its page
    // lives.
    explicit VantroPageEnv(const QString& lang = QStringLiteral("fr"), bool lazy = false)
        : UiFixture(Options().in(lang).with_pool()) {
        page = std::make_unique<VantroPage>(deps(), [this](const ui::page_api::PageDeps&) {
            panel = new RecordingSession(manager, history, *book);
            return panel;
        });
        // Asking for the screen runs the factory now, so that tests can read env.panel straight
        // after construction. With `lazy` it stays null until something needs it, and a test must
        // check before using it.
        if (!lazy)
            page->panel();
        // Every dialog that goes through the scripted prompts is answered by answer_ticket on the
        // spot. That is why go() can return with the ticket already decided and the tests need no
        // event loop for it.
        prompts.default_dialog = [this](QDialog& d) { return answer_ticket(d); };
        page->resize(900, 1200);
    }
    // The page goes first, while the members declared after it (`answer`, `last_rows`,
    // `during_ticket`) and the fixture's stores still exist. Left to the implicit order, those
    // later members would be destroyed before the page.
    ~VantroPageEnv() override { page.reset(); }

    // Stands in for the clerk. It records the ticket's labels, runs the test's hook while the
    // ticket is still open, then answers as `answer` says, and returns the dialog's own result so
    // that the page judges a real click or key and not a made-up value.
    int answer_ticket(QDialog& d) {
        ++tickets;
        // Only the latest ticket's labels are kept, each as "objectName=text", for instance
        // "ticketTotal=500 DA". The name lets a test pick out the values without depending on the
        // order of the captions.
        last_rows.clear();
        for (QLabel* l : d.findChildren<QLabel*>())
            last_rows << l->objectName() + u'=' + l->text();
        // Runs before the answer, so whatever the hook changes, such as a new modem list, happens
        // between the making of the ticket and its confirmation.
        if (during_ticket)
            during_ticket();
        if (answer == QLatin1String("confirm"))
            test::child<QPushButton>(&d, QStringLiteral("rcGo"))->click();
        else if (answer == QLatin1String("modify"))
            test::child<QPushButton>(&d, QStringLiteral("rcGhost"))->click();
        else if (answer == QLatin1String("escape") || answer == QLatin1String("enter")) {
            // QDialog handles Return by clicking its default button, and only if that button is
            // visible, so the dialog has to be shown before the key is sent.
            d.show();
            QTest::keyClick(&d, answer == QLatin1String("escape") ? Qt::Key_Escape : Qt::Key_Return);
            d.hide();
        } else
            d.close();  // the window closed
        // Closing is the answer for any word not matched above, which is how the "close" row of
        // ticket_not_confirmed_sends_nothing works. A misspelt answer therefore closes the ticket
        // and does not fail by itself.
        return d.result();
    }

    Parts parts() const { return Parts(page.get()); }

    // A simulated modem in the fleet (answers at once), announced in the page's modem list.
    std::shared_ptr<modem::SimulatedDevice> add_modem(const QString& id, const QString& network) {
        // This name hides the fixture's overload that takes options, so tests that set a latency
        // or a scheduler write env.UiFixture::add_modem(o). The tests here give the page its list
        // in a separate set_modems call, which lets the fleet and the list disagree on purpose.
        return UiFixture::add_modem(id, network);
    }

    void type_number(const QString& text) {
        // Emptied first, so the keys do not add to an earlier number. The page sees the field
        // change at every step: going from a Djezzy number to 0550123456 passes through an empty
        // field and a bare "0", which have no operator.
        parts().number->clear();
        QTest::keyClicks(parts().number, text);
    }
    void set_pin(const QString& pin) { parts().pin->setText(pin); }
    QPushButton* method_button(const QString& key) const {
        // Null when the current operator does not offer that type, or when no operator is known
        // yet. Callers that click the result must first have typed a number that brings the type.
        for (const auto& [k, b] : parts().method_buttons())
            if (k == key)
                return b;
        return nullptr;
    }
    QPushButton* amount_button(qint64 amount) const {
        // Returns the first pill with that amount. Several offers can share a price, so for offers
        // take the pill by its position in amount_buttons() instead, as types_and_amounts does for
        // "Sama 100".
        for (const auto& [b, a] : parts().amount_buttons())
            if (a == amount)
                return b;
        return nullptr;
    }
    // Synchronous from end to end: the checks, the ticket's answer and the hand-over to the
    // recording screen are done when this returns, so results can be compared on the next line.
    void go() { QTest::mouseClick(parts().go, Qt::LeftButton); }

    // A Djezzy modem, a Djezzy number, 500 DA, PIN 1234: ready to send.
    std::shared_ptr<modem::SimulatedDevice> djezzy_form() {
        // The order matters. The number must come before the amount, because the pills appear once
        // the operator is known, and the PIN comes last, because choosing a SIM fills the field
        // with its stored PIN. The value 8642 is the one that later checks look for in codes,
        // secrets and files.
        auto dev = add_modem(QStringLiteral("DJZ-1"), QStringLiteral("Djezzy"));
        page->set_modems({info(QStringLiteral("DJZ-1"), QStringLiteral("Djezzy"))});
        type_number(kDjezzy);
        QTest::mouseClick(amount_button(500), Qt::LeftButton);
        set_pin(QStringLiteral("8642"));
        return dev;
    }

    // Set by the page's factory and null until then. The tests use it both to read what was handed
    // over and to steer the screen through `accept`, `drive` and `active`.
    RecordingSession* panel = nullptr;
    std::unique_ptr<VantroPage> page;
    QString answer = QStringLiteral("confirm");
    int tickets = 0;
    QStringList last_rows;
    // Optional hook called once per ticket. A QVERIFY inside it leaves only the hook, not the
    // test, so the tests also check what the hook collected.
    std::function<void()> during_ticket;
};
using Env = VantroPageEnv;

// Qt Test calls the private slots in the order of their declaration and runs a test once for each
// row of the slot with the same name plus "_data". Each test builds its own Env, so the history,
// SIM records and settings of one row do not reach the next.
class TestVantroPage : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Test mode sends the standard paths to a separate location, so nothing here reads or writes
    // the folders of the user who runs the tests.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void new_page();
    void session_screen_made_on_first_send();
    void mix_black_data();
    void mix_black();
    void number_detection_data();
    void number_detection();
    void accent_follows_operator();
    void types_and_amounts_data();
    void types_and_amounts();
    void amount_survives_between_amount_types();
    void custom_amount_field_data();
    void custom_amount_field();
    void route_line_data();
    void route_line();
    void refusal_order_data();
    void refusal_order();
    void error_goes_with_its_input_data();
    void error_goes_with_its_input();
    void enter_acts_as_continue_data();
    void enter_acts_as_continue();
    void preview_masks_pin_data();
    void preview_masks_pin();
    void confirmed_ticket_sends_exact_code_once();
    void ticket_not_confirmed_sends_nothing_data();
    void ticket_not_confirmed_sends_nothing();
    void arabic_digits_reach_modem_as_ascii();
    void kinds_without_ticket_data();
    void kinds_without_ticket();
    void remember_pin_data();
    void remember_pin();
    void failure_after_ticket_data();
    void failure_after_ticket();
    void modem_list_during_ticket();
    void ticket_rows_divided();
    void ticket_numbers_read_left_to_right_in_arabic();
    void preview_reads_right_in_arabic();
    void route_line_reads_from_its_logo();
    void route_line_while_the_sim_is_checked();
    void start_refused_is_busy();
    void result_view_data();
    void result_view();
    void recent_rows();
    void recent_row_mirrored_data();
    void recent_row_mirrored();
    void no_text_looks_like_a_key_data();
    void no_text_looks_like_a_key();
};

// With the lazy Env, drawing the session, drawing the result and shutting down must all cope with
// a page that has no session screen, and must not create one as a side effect. Only the later call
// to panel() may do that.
void TestVantroPage::session_screen_made_on_first_send() {
    Env env(QStringLiteral("fr"), true);
    env.add_modem(QStringLiteral("DJZ-1"), QStringLiteral("Djezzy"));
    env.page->set_modems({info(QStringLiteral("DJZ-1"), QStringLiteral("Djezzy"))});
    env.page->render_session();
    env.page->render_result();
    env.page->shutdown();
    QVERIFY(!env.page->has_panel());
    QVERIFY(!env.panel);
    // Made when first needed, it has the modem list the page was given.
    QVERIFY(env.page->panel());
    // The list was set before the screen existed, so this one entry was passed on at creation.
    // Without that step a screen made on the first send would know no modem until the next scan.
    QCOMPARE(env.panel->modem_lists.size(), 1);
    QCOMPARE(env.panel->modem_lists.first().first().device_id, QStringLiteral("DJZ-1"));
    QVERIFY(env.parts().session_title);
}

// Checks the form before anything is typed: the reason for having no SIM is the missing operator,
// and the button is off. The two colours are the default accent and its darker shade, which
// mix_black gives as #049a52 for #06c167 at 0.8.
void TestVantroPage::new_page() {
    Env env;
    const Parts p = env.parts();
    QCOMPARE(p.stack->currentIndex(), 0);
    QVERIFY(!p.route().device_id);
    QCOMPARE(p.route().reason, QStringLiteral("no_operator"));
    QVERIFY(p.amount_box->isHidden());
    QVERIFY(p.custom_row->isHidden());
    QVERIFY(!p.go->isEnabled());
    QCOMPARE(p.go->text(), QStringLiteral("Continuer"));
    QVERIFY(p.number_err->isHidden());
    QVERIFY(p.error->isHidden());
    QVERIFY(p.remember->isChecked());
    QCOMPARE(p.preview->text(), QStringLiteral("Rien ne sera envoyé tant que vous n'avez pas cliqué."));
    QVERIFY(p.card->styleSheet().contains(QStringLiteral("#06c167")));
    QVERIFY(p.card->styleSheet().contains(QStringLiteral("#049a52")));
    // The PIN field takes ASCII digits only, at most 8.
    QTest::keyClicks(p.pin, QStringLiteral("12a345678 9"));
    QCOMPARE(p.pin->text(), QStringLiteral("12345678"));
    QCOMPARE(p.pin->echoMode(), QLineEdit::Password);
    // The number takes 18 characters at most.
    p.number->setText(QString(25, u'1'));
    QCOMPARE(p.number->text().size(), 18);
    // After the first modem list: the route line invites to type the number, not in the error colour.
    env.page->set_modems({});
    QCOMPARE(p.route_label->text(),
             QStringLiteral("Saisissez le numéro : la SIM sera choisie automatiquement."));
    QVERIFY(!p.route_label->property("bad").toBool());
    // The screen existed before this first list, so a count of one shows that an empty list is
    // passed on too, and that nothing was passed on before it.
    QCOMPARE(env.panel->modem_lists.size(), 1);
    // Closing the window ends the embedded screen's dialogues.
    env.page->shutdown();
    QCOMPARE(env.panel->shutdowns, 1);
}

void TestVantroPage::mix_black_data() {
    QTest::addColumn<QString>("color");
    QTest::addColumn<double>("ratio");
    QTest::addColumn<QString>("expected");
    QTest::newRow("white") << "#ffffff" << 0.8 << "#cccccc";
    QTest::newRow("accent") << "#06c167" << 0.8 << "#049a52";
    QTest::newRow("djezzy upper case") << "#7F00FF" << 0.8 << "#6500cc";
    QTest::newRow("mobilis truncates") << "#16a34a" << 0.8 << "#11823b";
    QTest::newRow("ratio 1 lower-cases") << "#7F00FF" << 1.0 << "#7f00ff";
    QTest::newRow("ratio 0") << "#16a34a" << 0.0 << "#000000";
}

void TestVantroPage::mix_black() {
    QFETCH(QString, color);
    QFETCH(double, ratio);
    QFETCH(QString, expected);
    QCOMPARE(ui::vantro::mix_black(color, ratio), expected);
}

// Operator, error and clear link are separate answers. A prefix such as 06 names the operator with
// no error while the number is still short, "0" has an error and no operator, and eleven digits
// have both. "+  " holds no digit, so there is nothing to complain about but still something to
// clear.
void TestVantroPage::number_detection_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("op");  // "" for none
    QTest::addColumn<bool>("error");
    QTest::addColumn<bool>("clear");
    QTest::newRow("empty") << ""
                           << "" << false << false;
    QTest::newRow("plus and spaces") << "+  "
                                     << "" << false << true;
    QTest::newRow("one digit") << "0"
                               << "" << true << true;
    QTest::newRow("213 alone") << "213"
                               << "" << true << true;
    QTest::newRow("04 prefix") << "0412"
                               << "" << true << true;
    QTest::newRow("partial 05") << "055"
                                << "Ooredoo" << false << true;
    QTest::newRow("partial 06") << "06"
                                << "Mobilis" << false << true;
    QTest::newRow("ten digits 07") << "0770123456"
                                   << "Djezzy" << false << true;
    QTest::newRow("spaces") << "0550 12 34 56"
                            << "Ooredoo" << false << true;
    QTest::newRow("eleven digits") << "05501234567"
                                   << "Ooredoo" << true << true;
    // The international prefix is accepted with twelve digits in all, as in the next row. These
    // ten digits still name Ooredoo, from the 5 after 213, but show the error.
    QTest::newRow("213 ten digits") << "2135501234"
                                    << "Ooredoo" << true << true;
    QTest::newRow("+213 twelve digits") << "+213550123456"
                                        << "Ooredoo" << false << true;
    QTest::newRow("00213") << "00213550123456"
                           << "" << true << true;
    // Arabic-Indic and Eastern Arabic digits are different characters from each other and from
    // ASCII. Both rows must be read as 0661234567 and 0770123456 before the prefix can name the
    // operator.
    QTest::newRow("arabic-indic digits") << QStringLiteral("٠٦٦١٢٣٤٥٦٧") << "Mobilis" << false << true;
    QTest::newRow("eastern arabic digits") << QStringLiteral("۰۷۷۰۱۲۳۴۵۶") << "Djezzy" << false << true;
}

void TestVantroPage::number_detection() {
    QFETCH(QString, text);
    QFETCH(QString, op);
    QFETCH(bool, error);
    QFETCH(bool, clear);
    Env env;
    env.parts().number->setText(QStringLiteral("9"));  // a first change, so that emptying is a change too
    env.parts().number->setText(text);
    const Parts p = env.parts();
    QCOMPARE(p.operator_name().value_or(QString()), op);
    QCOMPARE(!p.number_err->isHidden(), error);
    QCOMPARE(!p.clear->isHidden(), clear);
    QCOMPARE(p.op_name->text(), op.isEmpty() ? QStringLiteral("Opérateur ?") : op);
    QCOMPARE(p.op_name->property("known").toBool(), !op.isEmpty());
    // The button follows the operator alone, not the error line: with eleven digits it is enabled
    // while the error shows. A wrong length is then refused at the click, before any ticket.
    QCOMPARE(p.go->isEnabled(), !op.isEmpty());
    if (!op.isEmpty())
        QVERIFY(!p.op_logo->isHidden());
}

// Two digits are enough to change the colours. The dark shade is the operator's colour at 0.8,
// #6500cc for #7F00FF, while the border need not be that colour: it is #8f8f8f for Djezzy and
// Mobilis's own #16a34a for Mobilis.
void TestVantroPage::accent_follows_operator() {
    Env env;
    const Parts p = env.parts();
    env.type_number(QStringLiteral("07"));
    QVERIFY(p.card->styleSheet().contains(QStringLiteral("#6500cc")));
    QVERIFY(p.card->styleSheet().contains(QStringLiteral("border: 2px solid #8f8f8f; border-radius: 16px")));
    env.type_number(kMobilis);
    QVERIFY(p.card->styleSheet().contains(QStringLiteral("#11823b")));
    QVERIFY(p.card->styleSheet().contains(QStringLiteral("border: 2px solid #16a34a; border-radius: 16px")));
    // The clear link empties the field: no operator, default accent.
    QTest::mouseClick(p.clear, Qt::LeftButton);
    // With the operator gone, everything that hung on it must go back: the default accent returns,
    // and the types and the clear link are hidden.
    QVERIFY(!p.operator_name());
    QVERIFY(p.card->styleSheet().contains(QStringLiteral("#049a52")));
    QVERIFY(p.clear->isHidden());
    QVERIFY(p.type_box->isHidden());
}

// The keys are listed in the order of the pills. Mobilis has eight types and a hint of two lines,
// because its normal transfer also needs an Arseli card; the other two operators share the same
// four types and the one-line hint.
void TestVantroPage::types_and_amounts_data() {
    QTest::addColumn<QString>("number");
    QTest::addColumn<QStringList>("keys");
    QTest::addColumn<QString>("hint");
    QTest::newRow("Djezzy")
        << kDjezzy << QStringList{"normal", "invoice", "offers", "balance"}
        << "Transfert de crédit : une confirmation explicite sera demandée avant l'envoi.";
    QTest::newRow("Mobilis")
        << kMobilis << QStringList{"normal",   "invoice",  "international", "offers_arseli",
                                   "offers_1", "offers_2", "balance",       "balance_arseli"}
        << "Transfert de crédit : une confirmation explicite sera demandée avant l'envoi.\n"
           "Nécessite une SIM Mobilis de type Arseli.";
    QTest::newRow("Ooredoo")
        << "0550123456" << QStringList{"normal", "invoice", "offers", "balance"}
        << "Transfert de crédit : une confirmation explicite sera demandée avant l'envoi.";
}

// Goes through the types of each operator with one and the same Parts, so it also checks that the
// pills, the title and the button text are replaced when the type changes.
void TestVantroPage::types_and_amounts() {
    QFETCH(QString, number);
    QFETCH(QStringList, keys);
    QFETCH(QString, hint);
    Env env;
    const Parts p = env.parts();
    env.type_number(number);
    // The keys are collected first and compared as one list, so a missing, extra or misplaced type
    // fails with both lists printed.
    QStringList shown;
    for (const auto& [k, b] : p.method_buttons())
        shown << k;
    QCOMPARE(shown, keys);
    QVERIFY(p.method_buttons().first().second->isChecked());
    QCOMPARE(p.method()->key, QStringLiteral("normal"));
    QCOMPARE(p.method_hint->text(), hint);
    // Seven amount pills in one row, without thousands separator; none checked; custom row shown.
    QCOMPARE(p.amount_buttons().size(), 7);
    QCOMPARE(p.amount_buttons().last().first->text(), QStringLiteral("2000 DA"));
    QVERIFY(!p.custom_row->isHidden());
    QCOMPARE(p.go->text(), QStringLiteral("Continuer"));
    // The balance type: no amount, its own button text.
    QTest::mouseClick(env.method_button(QStringLiteral("balance")), Qt::LeftButton);
    QVERIFY(p.amount_box->isHidden());
    QCOMPARE(p.go->text(), QStringLiteral("Consulter le solde"));
    QVERIFY(!p.amount());
    // Only the Mobilis row goes on to the offers whose pills carry a label and a price;
    // "offers_arseli" is not among the types of the other two.
    if (number == kMobilis) {
        // Offers: two rows of pills, label over price, none checked, no custom row.
        QTest::mouseClick(env.method_button(QStringLiteral("offers_arseli")), Qt::LeftButton);
        // The same box serves both uses, so its title has to change with the type. The custom
        // amount goes away because an offer has a fixed price.
        QCOMPARE(p.amount_title->text(), QStringLiteral("Offre"));
        QCOMPARE(p.amount_buttons().size(), 7);
        QCOMPARE(p.amount_buttons().first().first->text(), QStringLiteral("Pixx 50\n50 DA"));
        QVERIFY(p.custom_row->isHidden());
        QVERIFY(!p.amount_box->isHidden());
        // Same price, different offers: only the clicked one is checked and named.
        QTest::mouseClick(p.amount_buttons()[3].first, Qt::LeftButton);
        QCOMPARE(p.amount().value_or(-1), 100);
        QCOMPARE(p.offer_label(), QStringLiteral("Sama 100"));
        QCOMPARE(p.checked_amount(), p.amount_buttons()[3].first);
    }
}

// The typed amount takes only what is sent: what the field shows, after typing or after leaving it, is the
// amount of the code (or what the page refuses), never a different one.
void TestVantroPage::custom_amount_field_data() {
    // In the typed rows each character is accepted or refused on its own. "12,5" loses its comma
    // and becomes 125. For "1000001" the field takes 100000, then refuses the last 1 because the
    // value would pass 1000000, while "1000000" is exactly the top and stays.
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("bypass");  // put in whole, as a paste the field does not check
    QTest::addColumn<QString>("shown");
    QTest::addColumn<qint64>("amount");  // -1: none
    QTest::newRow("plain") << "750" << false << "750" << qint64(750);
    QTest::newRow("decimal comma") << "12,5" << false << "125" << qint64(125);
    QTest::newRow("group space") << "1 500" << false << "1500" << qint64(1500);
    QTest::newRow("above the top") << "1000001" << false << "100000" << qint64(100000);
    QTest::newRow("the top") << "1000000" << false << "1000000" << qint64(1000000);
    QTest::newRow("arabic-indic") << "\u0665\u0660\u0660" << false << "500" << qint64(500);
    QTest::newRow("sign") << "-50" << false << "50" << qint64(50);
    // Set whole, the Arabic digits get past the check made on each key and stay in the field until
    // it is left. Leaving it rewrites them as 123, and the amount must then be the same 123.
    QTest::newRow("fixed up on leaving") << "\u0661\u0662\u0663" << true << "123" << qint64(123);
}

void TestVantroPage::custom_amount_field() {
    QFETCH(QString, typed);
    QFETCH(bool, bypass);
    QFETCH(QString, shown);
    QFETCH(qint64, amount);
    Env env;
    // The page is shown because the test depends on the focus moving in and out of the amount
    // field.
    env.page->show();
    const Parts p = env.parts();
    env.type_number(kDjezzy);
    // A pill is checked first so that the last line of the test proves something: the typed amount
    // has to uncheck it, or two amounts would seem to be chosen at once.
    QTest::mouseClick(env.amount_button(500), Qt::LeftButton);
    p.custom->setFocus();
    if (bypass)
        p.custom->setText(typed);
    else
        for (const QChar c : typed) {  // as a keyboard types them, letters of any script included
            QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
            QApplication::sendEvent(p.custom, &press);
        }
    p.number->setFocus();  // leaves the field
    // Lets the pending events of the focus change run before the text is compared.
    QApplication::processEvents();
    QCOMPARE(p.custom->text(), shown);
    QCOMPARE(p.amount().value_or(-1), amount);
    QVERIFY(!p.checked_amount());
}

// The amount belongs to the form and not to one type: it passes between the types that take a free
// amount and is dropped by a type that does not, or by another operator. Carrying it further could
// send a sum chosen for something else.
void TestVantroPage::amount_survives_between_amount_types() {
    Env env;
    const Parts p = env.parts();
    env.type_number(kDjezzy);
    QTest::mouseClick(env.amount_button(500), Qt::LeftButton);
    QTest::mouseClick(env.method_button(QStringLiteral("invoice")), Qt::LeftButton);
    QCOMPARE(p.amount().value_or(-1), 500);
    QVERIFY(env.amount_button(500)->isChecked());
    // A typed amount stays typed, no pill checked.
    QTest::keyClicks(p.custom, QStringLiteral("0750"));
    // The amount is the number's value, 750, while the field keeps what was typed, "0750", also
    // across the change of type below.
    QCOMPARE(p.amount().value_or(-1), 750);
    QVERIFY(!p.checked_amount());
    QTest::mouseClick(env.method_button(QStringLiteral("normal")), Qt::LeftButton);
    QCOMPARE(p.amount().value_or(-1), 750);
    QCOMPARE(p.custom->text(), QStringLiteral("0750"));
    // A type without amount drops it; an operator change too.
    QTest::mouseClick(env.method_button(QStringLiteral("offers")), Qt::LeftButton);
    // Both the value and the text must go; a text left behind would show an amount that the form
    // no longer holds. Going back to "normal" afterwards starts from nothing, so the 200 below is
    // a new choice.
    QVERIFY(!p.amount());
    QVERIFY(p.custom->text().isEmpty());
    QTest::mouseClick(env.method_button(QStringLiteral("normal")), Qt::LeftButton);
    QTest::mouseClick(env.amount_button(200), Qt::LeftButton);
    env.type_number(QStringLiteral("0550123456"));
    QVERIFY(!p.amount());
}

// Each row is one modem as the page sees it: the network and state from the list, the card type
// and PIN problem from the stored SIM record. An empty network means an empty list. `bad` goes
// with a line that names no usable SIM.
void TestVantroPage::route_line_data() {
    QTest::addColumn<QString>("number");
    QTest::addColumn<QString>("network");
    QTest::addColumn<QString>("state");
    QTest::addColumn<QString>("card");     // stored card type, "" none
    QTest::addColumn<QString>("problem");  // stored PIN problem
    QTest::addColumn<QString>("line");
    QTest::addColumn<bool>("bad");
    QTest::addColumn<QString>("note");
    QTest::addColumn<qint64>("amount");  // amount pill clicked after the number; 0 none
    QTest::newRow("no SIM") << kDjezzy << ""
                            << ""
                            << ""
                            << ""
                            << "Aucun modem Djezzy autorisé n'est branché." << true << "" << qint64(0);
    QTest::newRow("wrong operator") << kDjezzy << "Ooredoo"
                                    << "ready"
                                    << ""
                                    << ""
                                    << "Aucun modem Djezzy autorisé n'est branché." << true << ""
                                    << qint64(0);
    QTest::newRow("pin problem") << kDjezzy << "Djezzy"
                                 << "ready"
                                 << ""
                                 << "wrong"
                                 << "La SIM Djezzy a un problème de PIN : corrigez-le dans la page SIM."
                                 << true << "" << qint64(0);
    QTest::newRow("busy") << "0550123456"
                          << "Ooredoo"
                          << "busy"
                          << ""
                          << ""
                          << "La SIM Ooredoo est occupée : réessayez dans un instant." << true << ""
                          << qint64(0);
    QTest::newRow("offline") << kDjezzy << "Djezzy"
                             << "error"
                             << ""
                             << ""
                             << "La SIM Djezzy est injoignable." << true << "" << qint64(0);
    // The modem is there and ready, but its stored card is "sama" while this Mobilis type needs
    // Arseli, so the line reports a missing Arseli SIM.
    QTest::newRow("no arseli")
        << kMobilis << "Mobilis"
        << "ready"
        << "sama"
        << ""
        << "Ce type de recharge passe par la SIM Mobilis Arseli : aucune n'est branchée." << true << ""
        << qint64(0);
    // An unknown card type does not block the route: the SIM is chosen, the line is not bad, and
    // the note asks for a check. Without a phone number in the record the line shows the modem's
    // id in its place.
    QTest::newRow("card type unknown")
        << kMobilis << "Mobilis"
        << "ready"
        << ""
        << "" << QStringLiteral("\u200eMobilis · \u2066M-1\u2069") << false
        << "Type de carte Mobilis pas encore identifié (Sama ou Arseli) : vérifiez "
           "dans la page SIM."
        << qint64(0);
    QTest::newRow("chosen with record")
        << kMobilis << "Mobilis"
        << "ready"
        << "arseli"
        << ""
        << QStringLiteral(
               "\u200eMobilis · Arseli · \u20660661 99 88 77\u2069 · Crédit \u20663\u202f420 DA\u2069")
        << false << "" << qint64(0);
}

// No simulated modem is created here; the line must come out of the announced list and the stored
// record alone. The PIN is stored in every row, even where no SIM can be used, so an empty field
// shows that the page held it back and not that there was none.
void TestVantroPage::route_line() {
    QFETCH(QString, number);
    QFETCH(QString, network);
    QFETCH(QString, state);
    QFETCH(QString, card);
    QFETCH(QString, problem);
    QFETCH(QString, line);
    QFETCH(bool, bad);
    QFETCH(QString, note);
    QFETCH(qint64, amount);
    Env env;
    const Parts p = env.parts();
    ui::page_api::ModemInfos fleet;
    if (!network.isEmpty()) {
        fleet << info(QStringLiteral("M-1"), network, state);
        env.sims->ensure(QStringLiteral("M-1"), network);
        storage::SimChanges changes{{QStringLiteral("card_type"), card},
                                    {QStringLiteral("pin_problem"), problem}};
        // Only this row has a phone number and a credit, which are the two pieces that replace the
        // modem's id in the line. 3420 is shown as 3 420 DA with a narrow no-break space.
        if (QTest::currentDataTag() == QByteArray("chosen with record")) {
            changes << std::pair<QString, storage::Value>{QStringLiteral("phone_number"),
                                                          QStringLiteral("0661998877")};
            changes << std::pair<QString, storage::Value>{QStringLiteral("balance_da"), qint64(3420)};
        }
        if (amount > 0)
            changes << std::pair<QString, storage::Value>{QStringLiteral("balance_da"), qint64(100)};
        env.sims->update(QStringLiteral("M-1"), changes);
    }
    env.settings.set_pin(QStringLiteral("M-1"), QStringLiteral("4321"));
    env.page->set_modems(fleet);
    env.type_number(number);
    if (amount > 0)
        QTest::mouseClick(env.amount_button(amount), Qt::LeftButton);
    QCOMPARE(p.route_label->text(), line);
    QCOMPARE(p.route_label->property("bad").toBool(), bad);
    QCOMPARE(p.modem_note->isHidden() ? QString() : p.modem_note->text(), note);
    // The chosen SIM's stored PIN fills the field; without a SIM the field is empty.
    QCOMPARE(p.pin->text(), bad ? QString() : QStringLiteral("4321"));
    // The operator's logo stands for a chosen SIM, so it is visible exactly in the rows where the
    // line is not bad.
    QCOMPARE(p.route_logo->isHidden(), bad);
}

// Most rows have more than one fault, so that the text shown proves the order of the checks. The
// first has no SIM, no PIN and an open dialogue, and must speak of the SIM; "12" is too short for
// a PIN of 3 to 8 digits and must win over the busy modem.
void TestVantroPage::refusal_order_data() {
    QTest::addColumn<bool>("modem");
    QTest::addColumn<QString>("listed");  // the modem's state in the last scan's list
    QTest::addColumn<QString>("holder");  // who holds its dialogue at the click: "", "dialogue" or "check"
    QTest::addColumn<QString>("pin");
    QTest::addColumn<bool>("active");  // the embedded session screen has a dialogue open
    QTest::addColumn<QString>("error");
    const QString no_code = QStringLiteral("Saisissez le code PIN de la SIM (3 à 8 chiffres).");
    const QString busy = QStringLiteral("Ce modem a déjà une session en cours.");
    const QString occupied = QStringLiteral("La SIM Djezzy est occupée : réessayez dans un instant.");
    // Several faults at once: only the first in order (the SIM, the code, the modem's dialogue) is shown.
    QTest::newRow("no SIM before code") << false << "ready"
                                        << ""
                                        << "" << true << "Aucun modem Djezzy autorisé n'est branché.";
    QTest::newRow("code before busy") << true << "ready"
                                      << ""
                                      << "12" << true << no_code;
    QTest::newRow("busy") << true << "ready"
                          << ""
                          << "1234" << true << busy;
    // Another dialogue took the modem after the scan: the SIM stands, the code is checked, then the claim.
    QTest::newRow("taken since the scan, code before busy") << true << "ready"
                                                            << "dialogue"
                                                            << "12" << false << no_code;
    QTest::newRow("taken since the scan, busy") << true << "ready"
                                                << "dialogue"
                                                << "1234" << false << busy;
    // The scan found it taken: no SIM can send, even once that dialogue is over.
    QTest::newRow("listed busy, no SIM before code") << true << "busy"
                                                     << "dialogue"
                                                     << "12" << false << occupied;
    // Nothing holds the modem at the click, yet it is refused: the route goes by the state in the
    // last list, and only a new list can bring the SIM back.
    QTest::newRow("listed busy, taken no more") << true << "busy"
                                                << ""
                                                << "1234" << false << occupied;
    // The SIM monitor's own check holds it for a moment: the route says so, before the code.
    QTest::newRow("being checked, before code")
        << true << "ready"
        << "check"
        << "12" << false << "La SIM Djezzy est en cours de vérification : un instant.";
}

// Builds the faults of one row, clicks once, and checks that a refusal leaves no trace: no ticket,
// no hand-over and no settings file.
void TestVantroPage::refusal_order() {
    QFETCH(bool, modem);
    QFETCH(QString, listed);
    QFETCH(QString, holder);
    QFETCH(QString, pin);
    QFETCH(bool, active);
    QFETCH(QString, error);
    Env env;
    std::shared_ptr<modem::SimulatedDevice> device;
    if (modem) {
        modem::SimulatedDeviceOptions o;
        o.serial = QStringLiteral("DJZ-1");
        o.operator_name = QStringLiteral("Djezzy");
        o.latency = holder == QLatin1String("check") ? 1.0 : 0.0;  // the check waits on its modem
        device = env.UiFixture::add_modem(o);
        env.page->set_modems({info(QStringLiteral("DJZ-1"), QStringLiteral("Djezzy"), listed)});
    }
    env.type_number(kDjezzy);
    QTest::mouseClick(env.amount_button(500), Qt::LeftButton);
    // Declared after the Env and the device, so it is joined before either is destroyed, also when
    // a failed check returns early. In the rows without a check it holds no thread and its end
    // does nothing.
    std::jthread check;
    if (holder == QLatin1String("dialogue")) {
        // Takes the modem as another dialogue would, after the list was announced, so the page
        // still believes it ready. It is given back at the end of the test.
        QVERIFY(device->try_begin_session());
    } else if (holder == QLatin1String("check")) {
        check = std::jthread([&] { env.monitor->read_balance(*device); });
        // Waits until the check is really under way. Clicking sooner could find the SIM free and
        // test another case.
        QTRY_VERIFY_WITH_TIMEOUT(env.monitor->checking(QStringLiteral("DJZ-1")), 5000);
    }
    // Set after the list and the number, since the choice of a SIM may fill this field.
    env.set_pin(pin);
    env.panel->active = active;
    env.go();
    QCOMPARE(env.parts().error->text(), error);
    QVERIFY(!env.parts().error->isHidden());
    QCOMPARE(env.tickets, 0);
    QVERIFY(env.panel->presets.isEmpty());
    QVERIFY(!QFile::exists(env.df.file(QStringLiteral("settings.json"))));
    // A change that the error does not speak of keeps it until the next click.
    env.parts().remember->click();
    QCOMPARE(env.parts().error->text(), error);
    // No type: the button is disabled and a click does nothing.
    env.parts().number->clear();
    // The line is read again after the number is emptied, because that change may clear an error
    // that spoke of the number or the SIM. What counts is that the click on the disabled button
    // leaves it as it is.
    const QString shown = env.parts().error->text();
    env.go();
    QCOMPARE(env.parts().error->text(), shown);
    if (holder == QLatin1String("dialogue"))
        device->end_session();
}

// The send error line speaks of one input: a change of another keeps it, a change of its own clears it.
void TestVantroPage::error_goes_with_its_input_data() {
    // `other` names an input the error does not speak of, and `own` the one it does. The last row
    // also has a short number and no amount, yet reports the SIM, which therefore comes first; its
    // `own` is the number, because the number decides which operator's SIM is needed.
    QTest::addColumn<QString>("number");
    QTest::addColumn<qint64>("amount");  // 0: none chosen
    QTest::addColumn<QString>("pin");
    QTest::addColumn<QString>("error");
    QTest::addColumn<QString>("other");  // the change that keeps the error
    QTest::addColumn<QString>("own");    // the change that clears it
    QTest::newRow("number") << "07701234" << qint64(500) << "8642"
                            << "Numéro invalide."
                            << "pin"
                            << "number";
    QTest::newRow("PIN") << kDjezzy << qint64(500) << "12"
                         << "Saisissez le code PIN de la SIM (3 à 8 chiffres)."
                         << "number"
                         << "pin";
    QTest::newRow("amount") << kDjezzy << qint64(0) << "8642"
                            << "Choisissez ou saisissez un montant valide."
                            << "pin"
                            << "amount";
    QTest::newRow("no SIM for the operator") << "06612345" << qint64(0) << "8642"
                                             << "Aucun modem Mobilis autorisé n'est branché."
                                             << "pin"
                                             << "number";
}

// One click raises the error, then two changes follow in a fixed order: first the one that must
// keep it, then the one that must clear it. In the other order the first half would prove nothing.
void TestVantroPage::error_goes_with_its_input() {
    QFETCH(QString, number);
    QFETCH(qint64, amount);
    QFETCH(QString, pin);
    QFETCH(QString, error);
    QFETCH(QString, other);
    QFETCH(QString, own);
    Env env;
    env.add_modem(QStringLiteral("DJZ-1"), QStringLiteral("Djezzy"));
    env.page->set_modems({info(QStringLiteral("DJZ-1"), QStringLiteral("Djezzy"))});
    env.type_number(number);
    if (amount > 0)
        QTest::mouseClick(env.amount_button(amount), Qt::LeftButton);
    env.set_pin(pin);
    env.go();
    const Parts p = env.parts();
    QCOMPARE(p.error->text(), error);
    QVERIFY(!p.error->isHidden());
    // In the rows where these keys are the `own` change, they also mend the input: "56" turns
    // 07701234 into 0770123456, and "3" turns the PIN 12 into 123, which is long enough.
    const auto change = [&](const QString& input) {
        if (input == QLatin1String("number"))
            QTest::keyClicks(p.number, QStringLiteral("56"));
        else if (input == QLatin1String("pin"))
            QTest::keyClicks(p.pin, QStringLiteral("3"));
        else
            QTest::mouseClick(env.amount_button(500), Qt::LeftButton);
    };
    change(other);
    QCOMPARE(p.error->text(), error);
    QVERIFY(!p.error->isHidden());
    change(own);
    QVERIFY(p.error->isHidden());
    QCOMPARE(p.error->text(), QString());
}

// Enter in a field of the form acts as "Continuer" while the button can be used: the ticket still asks, and
// its default answer sends nothing.
void TestVantroPage::enter_acts_as_continue_data() {
    // With "12" no operator is known and the button is off, so Return must open no ticket. The
    // other rows differ only in the field that has the key.
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("number");
    QTest::addColumn<int>("tickets");
    QTest::newRow("number") << "number" << kDjezzy << 1;
    QTest::newRow("PIN") << "pin" << kDjezzy << 1;
    QTest::newRow("typed amount") << "custom" << kDjezzy << 1;
    QTest::newRow("button disabled") << "number"
                                     << "12" << 0;
}

void TestVantroPage::enter_acts_as_continue() {
    QFETCH(QString, field);
    QFETCH(QString, number);
    Env env;
    env.add_modem(QStringLiteral("DJZ-1"), QStringLiteral("Djezzy"));
    env.page->set_modems({info(QStringLiteral("DJZ-1"), QStringLiteral("Djezzy"))});
    env.type_number(number);
    const Parts p = env.parts();
    // For the number "12" there are no pills and the lookup gives null, which must not be clicked.
    if (env.amount_button(500))
        QTest::mouseClick(env.amount_button(500), Qt::LeftButton);
    env.set_pin(QStringLiteral("8642"));
    env.answer = QStringLiteral("enter");
    QLineEdit* edit = field == QLatin1String("pin") ? p.pin : p.number;
    if (field == QLatin1String("custom")) {
        // The typed 700 replaces the 500 chosen above. The ticket must show 700 DA, so Return
        // inside this field has to use the text just typed and not the earlier pill.
        QTest::keyClicks(p.custom, QStringLiteral("700"));
        edit = p.custom;
    }
    QTest::keyClick(edit, Qt::Key_Return);
    QTEST(env.tickets, "tickets");
    if (env.tickets > 0 && field == QLatin1String("custom"))
        QVERIFY2(env.last_rows.contains(QStringLiteral("ticketTotal=700 DA")),
                 qPrintable(env.last_rows.join(u'|')));
    // The ticket was answered with Return on its default button, so even with a ticket shown
    // nothing is handed over. Two presses of Return in a row can therefore not send money.
    QVERIFY(env.panel->presets.isEmpty());
    QCOMPARE(p.stack->currentIndex(), 0);
}

void TestVantroPage::preview_masks_pin_data() {
    QTest::addColumn<QString>("pin");
    // The values start with 987 because those digits do not appear together in the number
    // 0770123456 or in the amount 500; otherwise the search for the PIN in the preview could find
    // it in another part of the code.
    QTest::newRow("3") << "987";
    QTest::newRow("4") << "9876";
    QTest::newRow("8") << "98765432";
}

void TestVantroPage::preview_masks_pin() {
    QFETCH(QString, pin);
    Env env;
    env.djezzy_form();
    env.set_pin(pin);
    const QString preview = env.parts().preview->text();
    QVERIFY2(preview.contains(QStringLiteral("Code qui sera composé : ")), qPrintable(preview));
    QVERIFY(preview.contains(QStringLiteral("0770123456")));
    QVERIFY(preview.contains(QStringLiteral("\u2022\u2022\u2022\u2022#")) ||
            preview.contains(QStringLiteral("\u2022\u2022\u2022\u2022")));
    QVERIFY(!preview.contains(pin));
    // Two digits are below the minimum of three, so no code can be built and the preview goes back
    // to its neutral sentence instead of showing half a code.
    env.set_pin(QStringLiteral("12"));
    QCOMPARE(env.parts().preview->text(),
             QStringLiteral("Rien ne sera envoyé tant que vous n'avez pas cliqué."));
}

// Follows one confirmed top-up through each place it reaches: the ticket, the hand-over, the
// modem, the session view and the settings. The code must be the same in all, and the PIN must be
// readable only where it is needed.
void TestVantroPage::confirmed_ticket_sends_exact_code_once() {
    Env env;
    auto dev = env.djezzy_form();
    env.panel->drive = true;
    // Built by the same function from the same values, before the click, so the hand-over is
    // compared with a full code and not just searched for parts of it.
    const QString expected =
        vantro::build_code(*env.parts().method(), kDjezzy, 500, QStringLiteral("8642")).code;
    env.go();
    QCOMPARE(env.parts().error->text(), QString());
    QCOMPARE(env.tickets, 1);
    // The ticket: five rows in order, only the number big, the code masked, the total in the accent.
    QStringList values;
    // Only the labels whose names start with "ticket" are values; captions and other texts are
    // skipped.
    for (const QString& r : env.last_rows)
        if (r.startsWith(QStringLiteral("ticket")))
            values << r;
    // The masked code stands between U+2066 and U+2069 so that it keeps its left-to-right order in
    // any language. value(0) gives an empty Preset when nothing was handed over, so that case ends
    // in a failed comparison and not in a crash.
    QCOMPARE(values,
             (QStringList{
                 QStringLiteral("ticketNumber=0770 12 34 56"), QStringLiteral("ticketValue=Djezzy"),
                 QStringLiteral("ticketValue=Recharge normale"), QStringLiteral("ticketValue=Djezzy · DJZ-1"),
                 QStringLiteral("ticketValue=\u2066") + env.panel->presets.value(0).display + QChar(0x2069),
                 QStringLiteral("ticketValue=Total"), QStringLiteral("ticketTotal=500 DA")}));
    QCOMPARE(env.panel->presets.size(), 1);
    const Preset& p = env.panel->presets.first();
    QCOMPARE(p.device_id, QStringLiteral("DJZ-1"));
    QCOMPARE(p.code, expected);
    QVERIFY(!p.display.contains(QStringLiteral("8642")));
    // The PIN travels beside the code as a secret, so the session knows which text to keep out of
    // what it shows and stores. `display` is already masked.
    QCOMPARE(p.secrets, QStringList{QStringLiteral("8642")});
    QCOMPARE(p.meta.kind, QStringLiteral("transfer"));
    QCOMPARE(p.meta.method, QStringLiteral("normal"));
    QCOMPARE(p.meta.operator_name.value_or(QString()), QStringLiteral("Djezzy"));
    QCOMPARE(p.meta.number, kDjezzy);
    QCOMPARE(p.meta.amount.value_or(-1), 500);
    // The modem received that code exactly once.
    QCOMPARE(dev->fake_client().ussd().sent().count(expected), 1);
    // The session view: title, back disabled while the dialogue is open.
    QCOMPARE(env.parts().stack->currentIndex(), 1);
    QCOMPARE(env.parts().session_title->text(),
             QStringLiteral("Recharge normale — \u20660770 12 34 56\u2069"));
    // The driven session is waiting for the confirmation, so it is still open, and leaving the
    // view now would hide a live dialogue.
    QVERIFY(!env.parts().back->isEnabled());
    // The PIN was remembered, protected.
    QCOMPARE(env.settings.get_pin(QStringLiteral("DJZ-1")), QStringLiteral("8642"));
    QVERIFY(!read_all(env.df.file(QStringLiteral("settings.json"))).contains("8642"));
}

void TestVantroPage::ticket_not_confirmed_sends_nothing_data() {
    QTest::addColumn<QString>("answer");
    QTest::newRow("modify") << "modify";
    QTest::newRow("closed") << "close";
    QTest::newRow("escape") << "escape";
    QTest::newRow("enter on the default button") << "enter";
}

// Whatever way the ticket is left, nothing may remain but the filled form: no code sent, no PIN
// remembered although "remember" is ticked by default, no settings file. The amount is still 500,
// so the clerk can correct one field and go on.
void TestVantroPage::ticket_not_confirmed_sends_nothing() {
    QFETCH(QString, answer);
    Env env;
    auto dev = env.djezzy_form();
    env.answer = answer;
    env.go();
    QCOMPARE(env.tickets, 1);
    QVERIFY(env.panel->presets.isEmpty());
    QVERIFY(dev->fake_client().ussd().sent().isEmpty());
    QVERIFY(env.settings.get(&app::SettingsData::modem_pins).isEmpty());
    QVERIFY(!QFile::exists(env.df.file(QStringLiteral("settings.json"))));
    QVERIFY(env.parts().error->isHidden());
    QCOMPARE(env.parts().stack->currentIndex(), 0);
    QCOMPARE(env.parts().amount().value_or(-1), 500);
}

// The number is entered in Arabic digits under the Arabic interface, and the code on the modem
// must still be plain ASCII, as must the number kept with the session. The card is stored as
// Arseli because the normal Mobilis transfer needs one.
void TestVantroPage::arabic_digits_reach_modem_as_ascii() {
    Env env(QStringLiteral("ar"));
    auto dev = env.add_modem(QStringLiteral("MOB-1"), QStringLiteral("Mobilis"));
    env.sims->ensure(QStringLiteral("MOB-1"), QStringLiteral("Mobilis"));
    env.sims->update(QStringLiteral("MOB-1"), {{QStringLiteral("card_type"), QStringLiteral("arseli")}});
    env.page->set_modems({info(QStringLiteral("MOB-1"), QStringLiteral("Mobilis"))});
    env.parts().number->setText(QStringLiteral("٠٦٦١٢٣٤٥٦٧"));
    QCOMPARE(env.parts().operator_name().value_or(QString()), QStringLiteral("Mobilis"));
    QTest::mouseClick(env.amount_button(100), Qt::LeftButton);
    env.set_pin(QStringLiteral("4821"));
    env.panel->drive = true;
    env.go();
    QCOMPARE(env.parts().error->text(), QString());
    QCOMPARE(env.panel->presets.size(), 1);
    const Preset& p = env.panel->presets.first();
    // Matches a whole string of printable ASCII characters. One Arabic digit or one invisible
    // direction mark left in the code would fail it.
    static const QRegularExpression ascii(QStringLiteral("^[\\x{20}-\\x{7e}]+$"));
    QVERIFY2(ascii.match(p.code).hasMatch(), qPrintable(p.code));
    QVERIFY(p.code.contains(kMobilis));
    QCOMPARE(p.meta.number, kMobilis);
    QCOMPARE(dev->fake_client().ussd().sent().value(0), p.code);
    QVERIFY(env.parts().session_title->text().contains(QStringLiteral("0661 23 45 67")));
}

void TestVantroPage::kinds_without_ticket_data() {
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("kind");
    QTest::newRow("balance") << "balance"
                             << "balance";
    QTest::newRow("offer menu") << "offers"
                                << "offer_menu";
}

// Asking for a balance or opening the offer menu does not itself spend money, so the code is
// handed over without a ticket. The kind in the meta is what tells these sessions from transfers
// later.
void TestVantroPage::kinds_without_ticket() {
    QFETCH(QString, key);
    QFETCH(QString, kind);
    Env env;
    env.djezzy_form();
    QTest::mouseClick(env.method_button(key), Qt::LeftButton);
    env.go();
    QCOMPARE(env.tickets, 0);
    QCOMPARE(env.panel->presets.size(), 1);
    QCOMPARE(env.panel->presets.first().meta.kind, kind);
    // A balance takes no number: the meta has none, the title still shows it.
    if (kind == QLatin1String("balance"))
        QCOMPARE(env.panel->presets.first().meta.number, QString());
    QCOMPARE(env.parts().session_title->text().contains(QStringLiteral("0770 12 34 56")), true);
    // The proof maker refuses the kinds that spend money.
    QVERIFY(!ui::vantro::ProofIssuer::without_ticket(vantro::methods_for(QStringLiteral("Djezzy")).first()));
}

// Each row starts with 1111 already stored, so an empty expected value means that the old PIN was
// removed. That happens when the box is unticked, and also when it is ticked over an empty field.
// The last row uses the balance because that type can be sent without a PIN.
void TestVantroPage::remember_pin_data() {
    QTest::addColumn<bool>("ticked");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("pin");
    QTest::addColumn<QString>("stored");
    QTest::newRow("ticked") << true << "normal"
                            << "5678"
                            << "5678";
    QTest::newRow("unticked") << false << "normal"
                              << "5678"
                              << "";
    QTest::newRow("ticked, empty field") << true << "balance"
                                         << ""
                                         << "";
}

void TestVantroPage::remember_pin() {
    QFETCH(bool, ticked);
    QFETCH(QString, key);
    QFETCH(QString, pin);
    QFETCH(QString, stored);
    Env env;
    env.settings.set_pin(QStringLiteral("DJZ-1"), QStringLiteral("1111"));
    env.djezzy_form();
    QCOMPARE(env.parts().pin->text(), QStringLiteral("8642"));  // set by the form, over the stored one
    // The type is changed before the PIN is set, so that nothing this click does to the form can
    // undo the value under test.
    QTest::mouseClick(env.method_button(key), Qt::LeftButton);
    env.set_pin(pin);
    env.parts().remember->setChecked(ticked);
    env.go();
    QCOMPARE(env.panel->presets.size(), 1);
    QCOMPARE(env.settings.get_pin(QStringLiteral("DJZ-1")), stored);
    QVERIFY(QFile::exists(env.df.file(QStringLiteral("settings.json"))));
    // An empty PIN must give an empty list and not a list holding an empty text.
    QCOMPARE(env.panel->presets.first().secrets, pin.isEmpty() ? QStringList() : QStringList{pin});
}

void TestVantroPage::failure_after_ticket_data() {
    QTest::addColumn<QString>("broken");
    QTest::addColumn<QString>("message");
    QTest::newRow("settings file")
        << "settings"
        << "Les réglages n'ont pas pu être enregistrés (disque plein ou dossier protégé ?) : "
           "rien n'a été envoyé.";
    QTest::newRow("PIN protection")
        << "key"
        << "Le code PIN n'a pas pu être protégé sur ce PC : rien n'a été envoyé. Décochez "
           "« Mémoriser » ou réessayez.";
}

// After the confirmation the PIN is saved before the code is handed over, so a failed save stops
// the top-up with nothing sent. The form is filled first and the storage is broken afterwards, so
// the failure can only come from the click.
void TestVantroPage::failure_after_ticket() {
    QFETCH(QString, broken);
    QFETCH(QString, message);
    Env env;
    auto dev = env.djezzy_form();
    env.set_pin(QStringLiteral("86420"));
    if (broken == QLatin1String("settings")) {
        // A folder stands where the file should be, which makes the write fail whatever rights the
        // test runs with.
        QVERIFY(QDir().mkpath(env.df.file(QStringLiteral("settings.json"))));  // the write fails
    } else {
#ifdef Q_OS_WIN
        QSKIP("no key file to break on Windows: PINs are kept with Windows data protection");
#else
        QVERIFY(write_all(env.df.file(QLatin1String(app::kKeyFileName)), QByteArray(31, 'k')));
#endif
    }
    // Started just before the click, so that what it holds belongs to this one send.
    base::LogCapture logs;
    env.go();
    QCOMPARE(env.tickets, 1);
    QCOMPARE(env.parts().error->text(), message);
    QVERIFY(!env.parts().error->isHidden());
    QVERIFY(env.panel->presets.isEmpty());
    QVERIFY(dev->fake_client().ussd().sent().isEmpty());
    QCOMPARE(env.parts().stack->currentIndex(), 0);
    // The failure is logged once by the page. The loop below then looks through the records of
    // every category, messages and traces alike, because the PIN could also slip out through an
    // error raised lower down.
    const QStringList messages = logs.messages(QStringLiteral("parlune.ui.vantro"));
    QCOMPARE(messages.size(), 1);
    for (const auto& r : logs.records())
        QVERIFY2(!r.message.contains(QStringLiteral("86420")) && !r.trace.contains(QStringLiteral("86420")),
                 qPrintable(r.message));
}

// Each of the ticket's five rows ends in its 1 px divider in the line colour; the total line has none.
void TestVantroPage::ticket_rows_divided() {
    Env env;
    // The dividers come from the application's style sheet, which the other tests do without. It
    // is removed again before the first comparison, since a failed one returns at once and would
    // leave the style to the tests that follow.
    qApp->setStyleSheet(ui::theme::stylesheet());
    env.djezzy_form();
    env.answer = QStringLiteral("modify");
    QList<QColor> bottoms;
    env.during_ticket = [&] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        // The scripted prompt may not have made the dialog the active modal window, so it is also
        // looked for among the page's children.
        QDialog* d = dialog ? dialog : env.page->findChild<QDialog*>();
        QVERIFY(d);
        d->resize(d->sizeHint());
        const QImage shot = d->grab().toImage();
        for (QFrame* row : test::children<QFrame>(d, QStringLiteral("ticketRow"))) {
            // The middle of the row's last line of pixels: a row 40 high is read at y = 39. The
            // point is mapped to the dialog because the picture shows the whole dialog and not the
            // row.
            const QPoint p = row->mapTo(d, QPoint(row->width() / 2, row->height() - 1));
            bottoms << shot.pixelColor(p);
        }
    };
    env.go();
    qApp->setStyleSheet(QString());
    QCOMPARE(env.tickets, 1);
    // Counted before the colours are compared; with no rows found, the loop below would pass
    // without checking anything.
    QCOMPARE(bottoms.size(), 5);
    for (const QColor& c : bottoms)
        QCOMPARE(c.name(), QString(ui::theme::LINE));
}

// In Arabic the ticket's number and the sending SIM's number read as the clerk dials them, the SIM's after
// its modem's name even when that name ends in Arabic (the demonstration's "(تجريبي)").
void TestVantroPage::ticket_numbers_read_left_to_right_in_arabic() {
    const RightToLeft rtl;
    Env env(QStringLiteral("ar"));
    qApp->setStyleSheet(ui::theme::stylesheet());
    // The name in the modem list ends in Arabic while the stored record has plain "Djezzy". Such
    // an ending can pull the digits that follow it out of order when the text is laid out, which
    // is the case tested here.
    const QString network = QStringLiteral("Djezzy") + i18n::tr("modem.demo_suffix");
    env.add_modem(QStringLiteral("DJZ-1"), network);
    env.sims->ensure(QStringLiteral("DJZ-1"), QStringLiteral("Djezzy"));
    env.sims->update(QStringLiteral("DJZ-1"),
                     {{QStringLiteral("phone_number"), QStringLiteral("0770998877")}});
    env.page->set_modems({info(QStringLiteral("DJZ-1"), network)});
    env.type_number(kDjezzy);
    QTest::mouseClick(env.amount_button(500), Qt::LeftButton);
    env.set_pin(QStringLiteral("8642"));
    env.answer = QStringLiteral("modify");
    QStringList rows;
    env.during_ticket = [&] {
        auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        d = d ? d : env.page->findChild<QDialog*>();
        QVERIFY(d);
        d->resize(d->sizeHint());
        d->show();
        QApplication::processEvents();
        // Reads what is painted, from left to right on the screen, and not the label's text. Text
        // in the right logical order can still be displayed wrongly, and only the painted line
        // shows that.
        for (QFrame* row : test::children<QFrame>(d, QStringLiteral("ticketRow")))
            rows << test::painted_lines(row).join(u'|');
        d->hide();
    };
    env.go();
    qApp->setStyleSheet(QString());
    QCOMPARE(env.tickets, 1);
    QCOMPARE(rows.size(), 5);
    const QString number = test::painted_left_to_right(u"0770 12 34 56"_s);
    const QString sim = test::painted_left_to_right(u"0770 99 88 77"_s);
    // Row 0 holds the number and row 3 the sending SIM, in the ticket's order of number, operator,
    // type, SIM and code.
    QVERIFY2(rows[0].contains(number), qPrintable(rows[0]));
    QVERIFY2(rows[3].contains(sim), qPrintable(rows[3]));
    QVERIFY2(rows[3].contains(u"Djezzy"_s), qPrintable(rows[3]));
}

// In Arabic the preview is an Arabic sentence, read from the right: the code in it reads left to right, as it
// does on its own, and stands after the words, at the left.
void TestVantroPage::preview_reads_right_in_arabic() {
    const RightToLeft rtl;
    Env env(QStringLiteral("ar"));
    env.page->show();
    env.djezzy_form();
    QApplication::processEvents();
    // Built apart from the page, so the painted line is searched for the whole masked code and not
    // only for its start.
    const QString display =
        vantro::build_code(*env.parts().method(), kDjezzy, 500, QStringLiteral("8642")).display;
    const QStringList lines = test::painted_lines(env.parts().preview);
    QCOMPARE(lines.size(), 1);
    const QString code = test::painted_left_to_right(display);
    QVERIFY2(code.startsWith(u"*760*"_s), qPrintable(code));
    QVERIFY2(lines.first().contains(code), qPrintable(lines.first()));
    // Indexes count from the left edge, so the code has to come before the first Arabic letter: in
    // a sentence read from the right, that places it after the words.
    QVERIFY2(lines.first().indexOf(code) < first_arabic(lines.first()), qPrintable(lines.first()));
    // U+200E counts as a strong left-to-right character. Placed at the start it could make the
    // whole sentence be laid out from the left, so the code must keep its order without it.
    QVERIFY(!env.parts().preview->text().contains(QChar(0x200e)));
}

// In Arabic the route line runs from its logo at the right: the operator, the SIM's number, then the credit
// with its unit beside it, ending at the logo's side.
void TestVantroPage::route_line_reads_from_its_logo() {
    const RightToLeft rtl;
    Env env(QStringLiteral("ar"));
    env.page->show();
    env.add_modem(QStringLiteral("DJZ-1"), QStringLiteral("Djezzy"));
    env.sims->ensure(QStringLiteral("DJZ-1"), QStringLiteral("Djezzy"));
    env.sims->update(QStringLiteral("DJZ-1"), {{QStringLiteral("phone_number"), QStringLiteral("0770998877")},
                                               {QStringLiteral("balance_da"), qint64(3320)}});
    env.page->set_modems({info(QStringLiteral("DJZ-1"), QStringLiteral("Djezzy"))});
    env.type_number(kDjezzy);
    QApplication::processEvents();
    const Parts p = env.parts();
    // Takes positions as well as text, because the order of the pieces alone would not show
    // whether the line starts at the logo's side.
    const QList<test::PaintedLine> lines = test::painted(p.route_label);
    QCOMPARE(lines.size(), 1);
    const QString line = lines.first().text;
    const QString number = test::painted_left_to_right(u"0770 99 88 77"_s);
    const QString credit = test::painted_left_to_right(u"3\u202f320 DA"_s);
    QVERIFY2(line.endsWith(u"Djezzy"_s), qPrintable(line));
    QVERIFY2(line.contains(number) && line.contains(credit), qPrintable(line));
    // Painted from left to right the line must read credit, number, operator. Seen from the right,
    // where Arabic starts, that is the operator, the number and then the credit.
    QVERIFY2(line.indexOf(credit) < line.indexOf(number), qPrintable(line));
    // The text must reach the label's right edge, give or take 3 pixels; the next check places the
    // logo on that side. Together they rule out a gap between the two.
    QVERIFY2(lines.first().right >= p.route_label->width() - 3,
             qPrintable(QStringLiteral("%1 of %2").arg(lines.first().right).arg(p.route_label->width())));
    QVERIFY(p.route_logo->geometry().left() >= p.route_label->geometry().right());
}

// While the automatic SIM check holds the modem (right after a top-up), the line says the SIM is being
// checked, in the text colour, and the PIN stays; once the check is over, the SIM is chosen again even
// before the next scan.
void TestVantroPage::route_line_while_the_sim_is_checked() {
    Env env;
    modem::SimulatedDeviceOptions o;
    o.serial = QStringLiteral("DJZ-1");
    o.operator_name = QStringLiteral("Djezzy");
    o.latency = 1.0;
    // With the held clock the reply to the check cannot fall due until release(), so the checks in
    // between see the SIM under verification even on a slow machine. The latency of 1.0 alone
    // would set a time limit on them.
    const auto clock = std::make_shared<HeldClock>();
    o.scheduler = clock;
    auto device = env.UiFixture::add_modem(o);
    env.settings.set_pin(QStringLiteral("DJZ-1"), QStringLiteral("4321"));
    env.page->set_modems(env.manager.infos());
    env.type_number(kDjezzy);
    const Parts p = env.parts();
    QCOMPARE(p.pin->text(), QStringLiteral("4321"));
    QVERIFY(p.route().device_id);

    // Joined on every way out: a failed check here must not end the whole program.
    std::jthread check([&] { env.monitor->read_balance(*device); });
    // Until the monitor reports the check, the manager may still call the modem ready and the new
    // list would not show the case.
    QTRY_VERIFY_WITH_TIMEOUT(env.monitor->checking(QStringLiteral("DJZ-1")), 5000);
    env.page->set_modems(env.manager.infos());
    QCOMPARE(env.manager.infos().first().state, QStringLiteral("busy"));
    QCOMPARE(p.route_label->text(),
             QStringLiteral("La SIM Djezzy est en cours de vérification : un instant."));
    // The state is "busy", as with a foreign dialogue, but the check ends by itself. So the line
    // is not marked as an error and the PIN is not emptied, as it is when no SIM can be used.
    QVERIFY(!p.route_label->property("bad").toBool());
    QCOMPARE(p.pin->text(), QStringLiteral("4321"));
    // The click is still refused during the check, and the error repeats the route line's words,
    // so the clerk does not read two different reasons.
    env.go();
    QCOMPARE(p.error->text(), p.route_label->text());
    clock->release();
    // Released and joined before the refresh, so the modem is free when the page looks again.
    // Without the join the refresh could still find the check running.
    check.join();

    env.page->refresh_modems();  // the main window's pass; the list still says busy
    // The page has had no new list since the one that said "busy". It chooses the SIM again
    // because that state came from the monitor's own check; a SIM listed busy because of a
    // dialogue stays refused, as refusal_order shows.
    QCOMPARE(p.route().device_id, std::optional<QString>(QStringLiteral("DJZ-1")));
    QVERIFY(p.route_label->text().contains(u"Djezzy \u00b7 "_s));
    QVERIFY(!p.route_label->property("bad").toBool());
    QCOMPARE(p.pin->text(), QStringLiteral("4321"));
}

void TestVantroPage::modem_list_during_ticket() {
    Env env;
    auto dev = env.djezzy_form();
    env.add_modem(QStringLiteral("DJZ-2"), QStringLiteral("Djezzy"));
    // The second modem has a PIN of its own, so a mix-up of the two would show in the secrets, in
    // the code or in the settings.
    env.settings.set_pin(QStringLiteral("DJZ-2"), QStringLiteral("9999"));
    // While the ticket is open a scan replaces the modem: the form switches, the send does not.
    env.during_ticket = [&] {
        env.page->set_modems({info(QStringLiteral("DJZ-2"), QStringLiteral("Djezzy"))});
        QCOMPARE(env.parts().pin->text(), QStringLiteral("9999"));
    };
    env.go();
    QCOMPARE(env.panel->presets.size(), 1);
    const Preset& p = env.panel->presets.first();
    // The modem, the code and the PIN are those the ticket was made with. Reading the form again
    // after the confirmation would send from DJZ-2 with 9999, which the clerk never confirmed.
    QCOMPARE(p.device_id, QStringLiteral("DJZ-1"));
    QCOMPARE(p.secrets, QStringList{QStringLiteral("8642")});
    QVERIFY(p.code.contains(QStringLiteral("8642")));
    QCOMPARE(env.settings.get_pin(QStringLiteral("DJZ-1")), QStringLiteral("8642"));
    QCOMPARE(env.settings.get_pin(QStringLiteral("DJZ-2")), QStringLiteral("9999"));
}

void TestVantroPage::start_refused_is_busy() {
    Env env;
    env.djezzy_form();
    // The recording screen still notes the hand-over but answers false, as a screen does when the
    // modem was taken after the page's own checks. The page must then stay on the form and not
    // show a session view with no session.
    env.panel->accept = false;
    env.go();
    QCOMPARE(env.parts().error->text(), QStringLiteral("Ce modem a déjà une session en cours."));
    QCOMPARE(env.parts().stack->currentIndex(), 0);
    // What was stored before the hand-over stays.
    QCOMPARE(env.settings.get_pin(QStringLiteral("DJZ-1")), QStringLiteral("8642"));
}

// For the transfers the amount selects the simulated operator's reply to the confirmation: 500
// succeeds, 999 is refused, 777 gets an answer that is not recognised. `stored` then replaces the
// outcome in the history, and the row with "pending_sms" shows that the stored one wins over the
// success just received.
void TestVantroPage::result_view_data() {
    QTest::addColumn<QString>("key");
    QTest::addColumn<qint64>("amount");
    QTest::addColumn<QString>("stored");  // outcome written to the row afterwards, "" none
    QTest::addColumn<bool>("close");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("sub");
    QTest::addColumn<QRgb>("colour");
    QTest::newRow("success") << "normal" << qint64(500) << "" << false << "Recharge réussie !"
                             << "réponse de succès de l’opérateur" << qRgb(0x16, 0xa3, 0x4a);
    QTest::newRow("failed") << "normal" << qint64(999) << "" << false << "Recharge échouée"
                            << "refus de l’opérateur" << qRgb(0xe1, 0x19, 0x00);
    QTest::newRow("review") << "normal" << qint64(777) << "" << true << "En cours de vérification"
                            << "réponse non reconnue comme un succès" << qRgb(0xc2, 0x91, 0x00);
    QTest::newRow("stored pending sms wins")
        << "normal" << qint64(500) << "pending_sms" << false << "En attente du SMS de confirmation"
        << "accusé reçu, le résultat arrive par SMS" << qRgb(0x2f, 0x6f, 0xed);
    QTest::newRow("balance") << "balance" << qint64(0) << "" << false
                             << QStringLiteral("Solde de la SIM : 3\u202f420 DA (enregistré)") << ""
                             << qRgb(0, 0, 0);
}

void TestVantroPage::result_view() {
    QFETCH(QString, key);
    QFETCH(qint64, amount);
    QFETCH(QString, stored);
    QFETCH(bool, close);
    QFETCH(QString, title);
    QFETCH(QString, sub);
    QFETCH(QRgb, colour);
    Env env;
    env.djezzy_form();
    QTest::mouseClick(env.method_button(key), Qt::LeftButton);
    if (key == QLatin1String("normal")) {
        env.parts().custom->clear();
        QTest::keyClicks(env.parts().custom, QString::number(amount));
    }
    env.panel->drive = true;
    env.go();
    QCOMPARE(env.parts().error->text(), QString());
    // Held by its own shared pointer, so the session stays valid for the checks below whatever the
    // screen does with its copy.
    auto session = env.panel->current;
    QVERIFY(session);
    if (key == QLatin1String("normal")) {
        QVERIFY(env.parts().result->isHidden());  // nothing decided before the user's "1"
        session->send(QStringLiteral("1"), false, true, amount);
    }
    if (close)
        session->close();
    // Needs a session that has a row in the history, since the row's id is read without a check.
    if (!stored.isEmpty())
        env.history->set_outcome(*session->_history_id(),
                                 {*vantro::status_of(stored), QStringLiteral("sms_expected")});
    // The recording screen emits this signal by itself only at the start. After the later steps
    // the test sends it, so that the page reads the session and its stored row again.
    Q_EMIT env.panel->state_changed();
    const Parts p = env.parts();
    QVERIFY(!p.result->isHidden());
    QCOMPARE(p.result_title->text(), title);
    QCOMPARE(p.result_sub->text(), sub);
    const QImage badge = p.result_badge->pixmap().toImage();
    // Sampled in the middle of the width and an eighth of the way down, near the top of the badge.
    // A QColor made from a QRgb ignores the alpha, so a fully transparent pixel compares equal to
    // the qRgb(0, 0, 0) of the balance row.
    QCOMPARE(QColor(badge.pixel(badge.width() / 2, badge.height() / 8)).rgb(), colour);
    // The way back opens only with the end of the dialogue, whatever the result says: a row may
    // already show success while its session is still open.
    QCOMPARE(p.back->isEnabled(), !session->is_open());
    // Back to the form: the form as it was, the list reloaded.
    if (!session->is_open()) {
        QTest::mouseClick(p.back, Qt::LeftButton);
        QCOMPARE(p.stack->currentIndex(), 0);
        QCOMPARE(p.number->text(), kDjezzy);
    }
}

// What a recent row reads: its pieces as painted, without the marks that keep their order.
QStringList recent_texts(const QListView* view, int row) {
    QStringList out;
    const QModelIndex index = view->model()->index(row, 0);
    // The row's texts lie under several roles of one index. The direction isolates U+2066 to
    // U+2069 are removed so that plain strings can be compared; painted order is tested
    // separately.
    for (int role : {int(Qt::DisplayRole), Qt::UserRole + 1, Qt::UserRole + 2, Qt::UserRole + 4})
        out << index.data(role).toString().remove(
            QRegularExpression(QStringLiteral("[\\x{2066}-\\x{2069}]")));
    return out;
}

// Fills the history with more rows than the list shows and with kinds it must leave out, then
// checks the choice, the order and the display of stored text as plain text.
void TestVantroPage::recent_rows() {
    Env env;
    env.page->show();
    const Parts p = env.parts();
    // Empty history: one line, card visible.
    env.page->reload_recent();  // read on the pool
    QTRY_VERIFY(p.recent_list->isHidden());
    QCOMPARE(p.recent_list->model()->rowCount(), 0);
    // The line for an empty list is found by its text, among the labels beside the list.
    QLabel* none = nullptr;
    for (QLabel* l : p.recent_list->parentWidget()->findChildren<QLabel*>())
        if (l->text() == QStringLiteral("Aucune recharge pour l’instant."))
            none = l;
    QVERIFY(none && !none->isHidden());
    storage::HistoryStore& h = *env.history;
    auto add = [&](const QString& number, const QString& code, std::optional<qint64> amount,
                   const QString& outcome, const QString& kind = QStringLiteral("transfer")) {
        const qint64 id = h.start_session(QStringLiteral("DJZ-1"), QStringLiteral("Djezzy"), code,
                                          {.kind = kind,
                                           .method = QStringLiteral("normal"),
                                           .op = QStringLiteral("Djezzy"),
                                           .target_number = number,
                                           .amount_da = amount});
        // An empty outcome leaves the row undecided, which is how the row for 0770000000 is made.
        if (!outcome.isEmpty())
            h.set_outcome(id, {*vantro::status_of(outcome), QStringLiteral("operator_success")});
        return id;
    };
    // Eleven rows in all. The undecided one and the balance do not count as recent top-ups, which
    // leaves nine, of which the newest six are shown: the failed one, the one to review, then the
    // numbers ending in 6, 5, 4 and 3.
    for (int i = 0; i < 7; ++i)
        add(QStringLiteral("077012345%1").arg(i), QStringLiteral("*1#"), 1000, QStringLiteral("success"));
    add(QStringLiteral("<b>x</b>"), QStringLiteral("*2#"), std::nullopt, QStringLiteral("review"));
    add(QString(), QStringLiteral("*710*<i>y</i>#"), 100, QStringLiteral("failed"));
    add(QStringLiteral("0770000000"), QStringLiteral("*3#"), 100, QString());  // undecided
    add(QString(), QStringLiteral("*4#"), 3420, QStringLiteral("success"),
        QStringLiteral("balance"));  // consultation
    env.page->reload_recent();
    env.page->reload_recent();  // twice: one set of rows
    // Waited for, because both reloads are read on the pool. Six and not twelve shows that a
    // second reload replaces the rows of the first.
    QTRY_COMPARE(p.recent_list->model()->rowCount(), 6);
    QVERIFY(!p.recent_list->isHidden());
    QVERIFY(none->isHidden());
    // Newest first: the code of a row without number, as text.
    const QStringList first = recent_texts(p.recent_list, 0);
    QVERIFY(first.join(u'|').contains(QStringLiteral("*710*<i>y</i>#")));
    QVERIFY(first.contains(QStringLiteral("Échouée")));
    // Markup in a stored number is shown as text, and a missing amount as a dash.
    const QStringList second = recent_texts(p.recent_list, 1);
    QVERIFY(second.join(u'|').contains(QStringLiteral("<b>x</b>")));
    QVERIFY(second.join(u'|').contains(QStringLiteral("—")));
    QVERIFY(second.contains(QStringLiteral("À vérifier")));
    // The last of the seven numbers, 077012345 followed by 6, comes third, after the two rows
    // added later. Its 1000 is grouped with a narrow no-break space.
    const QStringList third = recent_texts(p.recent_list, 2);
    QVERIFY(third.join(u'|').contains(QStringLiteral("0770 12 34 56")));
    QVERIFY(third.join(u'|').contains(QStringLiteral("1\u202f000 DA")));
    QVERIFY(third.join(u'|').contains(QStringLiteral(" · Djezzy")));
    // Painted as plain text, every row whole inside the list: the page scrolls, never the list.
    QApplication::processEvents();
    // The model's texts above could be right and still be drawn as rich text. The tags must appear
    // in the painted line, which proves that they were not interpreted.
    const QString painted = test::painted_lines(p.recent_list->viewport()).join(u'|');
    QVERIFY2(
        painted.contains(QStringLiteral("*710*<i>y</i>#")) && painted.contains(QStringLiteral("<b>x</b>")),
        qPrintable(painted));
    // Index 5 is the last row. Its bottom must lie inside the viewport, with 8 pixels of
    // tolerance, or the list would need to scroll inside a page that scrolls already.
    QVERIFY(p.recent_list->viewport()->height() >=
            p.recent_list->visualRect(p.recent_list->model()->index(5, 0)).bottom() - 8);
}

// A row reads from its logo: in Arabic the logo at the right, the number beside it, the amount and the
// outcome at the left end; in French the mirror.
void TestVantroPage::recent_row_mirrored_data() {
    QTest::addColumn<QString>("language");
    QTest::newRow("fr") << "fr";
    QTest::newRow("ar") << "ar";
}

void TestVantroPage::recent_row_mirrored() {
    QFETCH(QString, language);
    const bool rtl = language == QLatin1String("ar");
    if (rtl)
        QApplication::setLayoutDirection(Qt::RightToLeft);
    // Restores the direction on every way out, a failed check included. It is declared before the
    // Env, so the page is destroyed first.
    const auto restore = qScopeGuard([] { QApplication::setLayoutDirection(Qt::LeftToRight); });
    Env env(language);
    env.page->show();
    const qint64 id =
        env.history->start_session(QStringLiteral("DJZ-1"), QStringLiteral("Djezzy"), QStringLiteral("*1#"),
                                   {.kind = QStringLiteral("transfer"),
                                    .method = QStringLiteral("normal"),
                                    .op = QStringLiteral("Djezzy"),
                                    .target_number = QStringLiteral("0770123456"),
                                    .amount_da = 1077});
    env.history->set_outcome(id, {vantro::Status::Success, QStringLiteral("operator_success")});
    env.page->reload_recent();
    QListView* view = env.parts().recent_list;
    QTRY_COMPARE(view->model()->rowCount(), 1);
    QApplication::processEvents();
    const int width = view->viewport()->width();
    const QString number = test::painted_left_to_right(u"0770 12 34 56"_s);
    const QString amount = test::painted_left_to_right(u"1\u202f077 DA"_s);
    const QList<test::PaintedLine> lines = test::painted(view->viewport());
    // Left empty when the text is not found, so a missing piece is reported below with all the
    // painted lines and the list's size, instead of being read as a position of zero.
    std::optional<test::PaintedLine> number_line, amount_line;
    for (const test::PaintedLine& line : lines) {
        if (line.text.contains(number))
            number_line = line;
        if (line.text.contains(amount))
            amount_line = line;
    }
    QStringList all;
    for (const test::PaintedLine& line : lines)
        all << line.text;
    QVERIFY2(number_line && amount_line, qPrintable(all.join(u'|') + QStringLiteral(" rows %1, %2x%3")
                                                                         .arg(view->model()->rowCount())
                                                                         .arg(width)
                                                                         .arg(view->viewport()->height())));
    // The number starts beside the logo: 1 px border, 14 px margin, 30 px logo, 10 px.
    const qreal beside = 1 + 14 + 30 + 10;
    // The logo side takes 55 pixels. In a list 600 wide, the number must end near 545 in Arabic
    // and the amount start left of 200; in French the number starts near 55 and the amount ends
    // right of 400. The 3 pixels allow for the shape of the glyphs.
    if (rtl) {
        QVERIFY2(std::abs(number_line->right - (width - beside)) <= 3, qPrintable(number_line->text));
        QVERIFY2(amount_line->left < width / 3.0, qPrintable(amount_line->text));
    } else {
        QVERIFY2(std::abs(number_line->left - beside) <= 3, qPrintable(number_line->text));
        QVERIFY2(amount_line->right > width * 2 / 3.0, qPrintable(amount_line->text));
    }
}

void TestVantroPage::no_text_looks_like_a_key_data() {
    QTest::addColumn<QString>("lang");
    QTest::newRow("fr") << "fr";
    QTest::newRow("ar") << "ar";
}

void TestVantroPage::no_text_looks_like_a_key() {
    QFETCH(QString, lang);
    Env env(lang);
    // The ticket is shown and its labels are recorded, but nothing is sent, so the page keeps the
    // form whose texts are read next.
    env.answer = QStringLiteral("modify");
    env.djezzy_form();
    env.go();
    // The page's own texts, then the ticket's rows (object name = text) that the ticket showed.
    QStringList texts = test::screen_texts(env.page.get());
    // Each label is checked twice, with its object name and as the bare text after the last "=",
    // because a key standing alone is easier to recognise than one behind a name.
    for (const QString& row : env.last_rows)
        texts << row << row.section(u'=', -1);
    // A text missing from the language table would appear on the screen as its key, which is what
    // this looks for.
    VERIFY_NO_RAW_KEY(texts);
    // The failure messages exist in both tables.
    for (const char* k : {"vantro.err.pin_protect", "vantro.err.settings_write"})
        QVERIFY(i18n::tr(QString::fromLatin1(k)) != QString::fromLatin1(k));
}

// Provides main() with a QApplication and runs the class above. The .moc file is included after it
// because a Q_OBJECT class defined in a .cpp file needs its generated code in the same translation
// unit.
QTEST_MAIN(TestVantroPage)
#include "test_vantro_page.moc"
