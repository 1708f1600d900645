/*
 * Builds the page of kit widgets and holds the helpers that the other galleries and the renderer
 * share. The page is a single column of sections, filled from top to bottom with fixed sample
 * values and handed back without a parent. Captions go through t(), which reads the language at
 * the moment of the call, so a page stays in the language it was built in. The helpers drive a
 * page without a user: wait_for() pumps events, click_choice() presses a button, PicturePrompts
 * answers the boxes, and render_to_png() takes the finished widget.
 */
#include "gallery.h"

#include "i18n/strings.h"
#include "ui/kit/format.h"
#include "ui/kit/segmented.h"
#include "ui/kit/widgets.h"
#include "ui/session/choice_button.h"
#include "ui/theme/icons.h"
#include "ui/theme/theme.h"

#include <QApplication>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDialog>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QThread>
#include <QVBoxLayout>

namespace parlune::ui::screenshots {

namespace {

// addLayout() makes the row a child of the parent layout, so the caller fills it but must not
// delete it.
QHBoxLayout* row(QVBoxLayout* parent, int spacing = 10) {
    auto* r = new QHBoxLayout;
    r->setSpacing(spacing);
    parent->addLayout(r);
    return r;
}

// The label has no parent until a layout takes it; each result must therefore be added to one.
QLabel* pixmap_label(const QPixmap& pix) {
    auto* l = new QLabel;
    l->setPixmap(pix);
    return l;
}

}  // namespace

// Widgets are created without a parent and pass to `root` when a layout of the page takes them, so
// deleting the returned widget frees the page. The language must be set before the call.
QWidget* build_kit_gallery() {
    using namespace kit;
    auto* root = new QWidget;
    root->setObjectName(QStringLiteral("root"));
    auto* col = new QVBoxLayout(root);
    col->setContentsMargins(28, 24, 28, 28);
    col->setSpacing(14);

    QPushButton* action = button(t("Actualiser", "تحديث"), QStringLiteral("primary"));
    col->addWidget(
        page_header(t("Kit d'interface", "عناصر الواجهة"),
                    t("Toutes les pièces des pages, dans leurs variantes", "كل عناصر الصفحات بجميع أشكالها"),
                    {button(t("Exporter", "تصدير")), action})
            .host);

    // Status pills, flags, trends.
    col->addWidget(label(t("Statuts", "الحالات"), QStringLiteral("section")));
    QHBoxLayout* pills = row(col, 8);
    // Outcomes take their message; the SIM states get their text from the page that shows them.
    for (const char* status : {"success", "failed", "review", "pending_sms"})
        pills->addWidget(status_pill(QLatin1String(status)));
    pills->addWidget(status_pill(QStringLiteral("online"), t("En ligne", "متصل")));
    pills->addWidget(status_pill(QStringLiteral("offline"), t("Hors ligne", "غير متصل")));
    pills->addWidget(status_pill(QStringLiteral("warning"), t("Attention", "تنبيه")));
    pills->addWidget(status_pill(QStringLiteral("processing"), t("En cours", "جارٍ")));
    pills->addWidget(status_pill(QStringLiteral("none"), t("Aucun", "لا شيء")));
    pills->addStretch(1);
    QHBoxLayout* flags = row(col, 8);
    flags->addWidget(flag(t("Solde bas", "رصيد منخفض")));
    flags->addWidget(flag(t("Hors ligne", "غير متصل"), QStringLiteral("bad")));
    flags->addWidget(flag(t("Inconnu", "غير معروف"), QStringLiteral("muted")));
    QLabel* up = label(QStringLiteral("+12 %"), QStringLiteral("trend"));
    // Set before the label is first shown, so a style sheet selector on the property matches at
    // the first polish; a later change would need the label to be polished again.
    up->setProperty("dir", QStringLiteral("up"));
    QLabel* down = label(QStringLiteral("-4 %"), QStringLiteral("trend"));
    down->setProperty("dir", QStringLiteral("down"));
    flags->addWidget(up);
    flags->addWidget(down);
    flags->addSpacing(16);
    // Three inputs of the same formatter side by side: a seven-digit amount, a negative one and a
    // missing one (nullopt).
    flags->addWidget(label(fmt_da(1234567)));
    flags->addWidget(label(fmt_da(-1500)));
    flags->addWidget(label(fmt_da(std::nullopt)));
    flags->addWidget(label(fmt_number(QStringLiteral("0661234567"))));
    flags->addStretch(1);

    // Buttons and the segmented bar.
    col->addWidget(label(t("Boutons", "الأزرار"), QStringLiteral("section")));
    QHBoxLayout* buttons = row(col, 8);
    buttons->addWidget(button(t("Normal", "عادي")));
    buttons->addWidget(button(t("Principal", "رئيسي"), QStringLiteral("primary")));
    buttons->addWidget(button(t("Accent", "مميز"), QStringLiteral("accent")));
    buttons->addWidget(button(t("Danger", "خطر"), QStringLiteral("danger")));
    buttons->addWidget(button(t("Petit", "صغير"), QStringLiteral("small")));
    buttons->addWidget(button(t("Lien", "رابط"), QStringLiteral("link")));
    // Inactive is a state of the widget, not a variant: the button keeps "primary" and is disabled
    // afterwards.
    QPushButton* off = button(t("Inactif", "معطل"), QStringLiteral("primary"));
    off->setEnabled(false);
    buttons->addWidget(off);
    auto* check = new QCheckBox(t("Confirmer", "تأكيد"));
    check->setChecked(true);
    buttons->addWidget(check);
    buttons->addStretch(1);
    // Each entry pairs a caption with its number of days. The 30 after the list repeats the value
    // of the third entry, so the two must change together.
    buttons->addWidget(new Segmented({{t("7 j", "7 أيام"), 7},
                                      {t("14 j", "14 يومًا"), 14},
                                      {t("30 j", "30 يومًا"), 30},
                                      {t("90 j", "90 يومًا"), 90}},
                                     30, nullptr));

    // Cards and metric tiles.
    col->addWidget(label(t("Cartes", "البطاقات"), QStringLiteral("section")));
    // Four columns: the metric tiles fill row 0 and the cards row 1, so both kinds line up at the
    // same widths.
    auto* cards = new QGridLayout;
    cards->setSpacing(12);
    col->addLayout(cards);
    const Metric m1 =
        metric(t("Recharges", "التعبئات"), QStringLiteral("128"), t("7 derniers jours", "آخر 7 أيام"));
    const Metric m2 = metric(t("Réussite", "النجاح"), QStringLiteral("96 %"),
                             t("Au-dessus de 90 %", "فوق 90 %"), QStringLiteral("good"));
    // The empty string holds the place of the small text, so that "bad" still lands in the fourth
    // argument.
    const Metric m3 = metric(t("Échecs", "الإخفاقات"), QStringLiteral("5"), QString(), QStringLiteral("bad"));
    const Metric m4 = metric(t("À vérifier", "للتحقق"), QStringLiteral("3"),
                             t("Décision manuelle", "قرار يدوي"), QStringLiteral("warn"));
    cards->addWidget(m1.frame, 0, 0);
    cards->addWidget(m2.frame, 0, 1);
    cards->addWidget(m3.frame, 0, 2);
    cards->addWidget(m4.frame, 0, 3);
    // A card comes as a frame and the layout inside it: content goes into `layout`, while `frame`
    // is what the grid places further down.
    const Card plain = card();
    plain.layout->addWidget(label(t("Carte", "بطاقة"), QStringLiteral("cardTitle")));
    plain.layout->addWidget(label(fmt_da(25000), QStringLiteral("balance")));
    plain.layout->addWidget(label(t("Solde attendu", "الرصيد المتوقع"), QStringLiteral("small")));
    const Card warn = card(false, QStringLiteral("warn"));
    warn.layout->addWidget(label(t("Carte à surveiller", "بطاقة للمراقبة"), QStringLiteral("cardTitle")));
    warn.layout->addWidget(label(fmt_number(QStringLiteral("0770123456")), QStringLiteral("numberLine")));
    const Card bad = card(false, QStringLiteral("bad"));
    bad.layout->addWidget(label(t("Carte en défaut", "بطاقة معطلة"), QStringLiteral("cardTitle")));
    bad.layout->addWidget(label(t("Écart de solde", "فرق في الرصيد"), QStringLiteral("muted")));
    const Card dark = card(true);
    dark.layout->addWidget(label(t("Carte sombre", "بطاقة داكنة"), QStringLiteral("cardTitle")));
    dark.layout->addWidget(label(QStringLiteral("1 240"), QStringLiteral("bigNumber")));
    QLabel* dark_up = label(QStringLiteral("+8 %"), QStringLiteral("trend"));
    dark_up->setProperty("dir", QStringLiteral("up"));
    // Created without a parent; the addLayout() call below attaches it to the card, and its labels
    // with it.
    auto* dark_row = new QHBoxLayout;
    dark_row->addWidget(label(t("petit texte", "نص صغير"), QStringLiteral("small")));
    dark_row->addWidget(dark_up);
    dark_row->addStretch(1);
    dark.layout->addLayout(dark_row);
    cards->addWidget(plain.frame, 1, 0);
    cards->addWidget(warn.frame, 1, 1);
    cards->addWidget(bad.frame, 1, 2);
    cards->addWidget(dark.frame, 1, 3);

    // Alert tiles.
    col->addWidget(label(t("Alertes", "التنبيهات"), QStringLiteral("section")));
    // Two by two, one tile for each level; the "ok" tile has no detail text, which shows the tile
    // with its title alone.
    auto* alerts = new QGridLayout;
    alerts->setSpacing(12);
    col->addLayout(alerts);
    alerts->addWidget(alert_tile(QStringLiteral("critical"), t("Modem injoignable", "المودم غير متاح"),
                                 t("Vérifiez le câble USB.", "تحقق من كابل USB.")),
                      0, 0);
    alerts->addWidget(alert_tile(QStringLiteral("warning"), t("3 recharges à vérifier", "3 تعبئات للتحقق"),
                                 t("Décidez-les dans l'historique.", "قرّرها في السجل.")),
                      0, 1);
    alerts->addWidget(alert_tile(QStringLiteral("info"), t("SMS attendu", "في انتظار SMS"),
                                 t("Mobilis confirme par SMS.", "موبيليس يؤكد عبر SMS.")),
                      1, 0);
    alerts->addWidget(alert_tile(QStringLiteral("ok"), t("Tout fonctionne", "كل شيء يعمل"), QString()), 1, 1);

    // Painted icons and badges, operator logos.
    col->addWidget(label(t("Icônes et badges", "الأيقونات والشارات"), QStringLiteral("section")));
    QHBoxLayout* icons = row(col, 6);
    const char* kinds[] = {"dashboard", "vantro", "session", "history", "sims"};
    for (const char* kind : kinds) {
        const QIcon icon = theme::nav_icon(QLatin1String(kind));
        // Each icon is drawn in three mode and state pairs, each on its own background: 5 kinds by
        // 3 pairs give 15 labels. The On picture gets black, so it has to stand out on a dark
        // ground.
        const struct {
            QIcon::Mode mode;
            QIcon::State state;
            const char* bg;
        } states[] = {{QIcon::Normal, QIcon::Off, "#f6f6f6"},
                      {QIcon::Normal, QIcon::On, "#000000"},
                      {QIcon::Active, QIcon::Off, "#e8e8e8"}};
        for (const auto& s : states) {
            // The mode and state are asked of the icon directly, so no real button has to be
            // hovered or checked. A 36 px icon centred in a 44 px label leaves 4 px of background
            // on each side.
            QLabel* l = pixmap_label(icon.pixmap(QSize(36, 36), s.mode, s.state));
            l->setFixedSize(44, 44);
            l->setAlignment(Qt::AlignCenter);
            l->setStyleSheet(QStringLiteral("background: %1; border-radius: 10px;").arg(QLatin1String(s.bg)));
            icons->addWidget(l);
        }
        icons->addSpacing(8);
    }
    icons->addStretch(1);
    QHBoxLayout* badges = row(col, 12);
    badges->addWidget(pixmap_label(theme::result_badge(QStringLiteral("success"), QColor(theme::ACC))));
    badges->addWidget(pixmap_label(theme::result_badge(QStringLiteral("failed"), QColor(theme::ERR))));
    badges->addWidget(pixmap_label(theme::result_badge(QStringLiteral("review"), QColor(theme::AMBER))));
    badges->addWidget(pixmap_label(theme::result_badge(QStringLiteral("pending_sms"), QColor(theme::INFO))));
    // An empty status matches none of the four above, which shows what the badge looks like
    // without a known result.
    badges->addWidget(pixmap_label(theme::result_badge(QString(), QColor(theme::TEXT))));
    badges->addSpacing(24);
    // Runs over the theme's own table, so an operator added there appears here without a change.
    // The empty name after the loop shows the logo for an operator that is not known.
    for (const auto& entry : theme::OPERATOR_COLORS)
        badges->addWidget(operator_logo(entry.name, 40), 0, Qt::AlignVCenter);
    badges->addWidget(operator_logo(QString(), 40), 0, Qt::AlignVCenter);
    badges->addStretch(1);

    // Inputs.
    QHBoxLayout* inputs = row(col, 10);
    auto* edit = new QLineEdit(QStringLiteral("0661234567"));
    inputs->addWidget(edit);
    auto* search = new QLineEdit;
    search->setObjectName(QStringLiteral("search"));
    search->setPlaceholderText(t("Rechercher", "بحث"));
    inputs->addWidget(search);
    // Takes up the spare height, so the sections stay packed at the top when the page is taller
    // than its content.
    col->addStretch(1);
    return root;
}

// Takes the width from the larger of the hint and `min_width`, but the height from the hint alone:
// a hint of 900 x 1400 with a minimum of 1180 gives 1180 x 1400. The widget is left shown and
// still belongs to the caller. The folder of `path` must exist, since save() does not create it.
bool render_to_png(QWidget* widget, const QString& path, int min_width) {
    // Polishing comes before the size hint, because fonts and paddings from the style sheet change
    // the hint.
    widget->ensurePolished();
    const QSize hint = widget->sizeHint();
    widget->resize(qMax(hint.width(), min_width), hint.height());
    widget->show();
    // Lets the pending layout and resize events run before the grab, so the picture shows the
    // final geometry.
    QApplication::processEvents();
    const QPixmap shot = widget->grab();
    return shot.save(path, "PNG");
}

// Without a callback the text is dropped and the call returns at once, so an information box
// cannot stop a picture run.
void PicturePrompts::information(QWidget*, const QString& title, const QString& text) {
    if (on_information)
        on_information(title, text);
}

// The dialog is not executed here: the callback may fill or picture it, and what it returns
// becomes the dialog's result code. With no callback the caller gets Rejected, as if the dialog
// had been cancelled.
int PicturePrompts::run_dialog(QDialog& dialog) {
    return on_dialog ? on_dialog(dialog) : int(QDialog::Rejected);
}

// The choice follows the writing direction, not the language code: a right-to-left language gets
// the Arabic text, another one the French. Both literals are read as UTF-8.
QString t(const char* fr, const char* ar) {
    return QString::fromUtf8(i18n::is_rtl() ? ar : fr);
}

// Searches the whole tree under `panel` and presses the first match only.
bool click_choice(QWidget* panel, const QString& key) {
    for (auto* b : panel->findChildren<session::ChoiceButton*>(QStringLiteral("choice"))) {
        // isHidden() looks at the button's own flag, so buttons also count while the page has not
        // been shown yet; isVisible() would refuse them all at that point.
        if (!b->isHidden() && b->choice().key == key) {
            // click() runs the connected slots before it returns, and these may replace the
            // buttons. Leaving at once avoids touching `b` or the rest of the list afterwards.
            b->click();
            return true;
        }
    }
    return false;
}

// Must run on the thread of the event loop that delivers the results. `done` is called again on
// each round, so it should be cheap and free of side effects.
bool wait_for(const std::function<bool()>& done, int ms) {
    QDeadlineTimer deadline(ms);
    // The condition is tested before the deadline: one that already holds succeeds even with 0 ms,
    // and one met during the last round still counts.
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        // A round handles events for at most about 20 ms and then sleeps 10 ms, which keeps the
        // wait from using a full core; the deadline can be overrun by about one round.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(10);
    }
    return true;
}

}  // namespace parlune::ui::screenshots
