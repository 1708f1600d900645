/*
 * Builds the labels, pills, buttons, cards and tiles that pages are put together from, and fits
 * windows to their screen. The larger pieces are made from the smaller: metric() starts from
 * card(), which starts from make_card(). Window fitting is a chain: the filter sees a window shown
 * and calls fit_on_screen, which settles the size and ends in keep_on_screen, which corrects the
 * position. Click handlers and the show filter run through base::guarded with one shared logger,
 * and logos share Qt's pixmap cache.
 */
#include "ui/kit/widgets.h"

#include "base/guard.h"
#include "base/text.h"
#include "i18n/strings.h"
#include "ui/kit/page_scroll.h"
#include "ui/theme/theme.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QLayoutItem>
#include <QPixmap>
#include <QPixmapCache>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QVBoxLayout>
#include <QWidget>
#include <algorithm>

namespace parlune::ui::kit {

namespace {

const base::Logger& log() {
    static const base::Logger logger(QStringLiteral("parlune.ui.kit"));
    return logger;
}

QString alert_glyph(const QString& level) {
    if (level == QLatin1String("critical") || level == QLatin1String("warning"))
        return QStringLiteral("!");
    if (level == QLatin1String("info"))
        return QStringLiteral("i");
    if (level == QLatin1String("ok"))
        return QStringLiteral("\u2713");
    // Any other level, an empty one included, gets a neutral bullet, so a tile is never without an
    // icon.
    return QStringLiteral("\u2022");
}

// The file name of a known operator's logo; empty for any other name.
QString logo_file(const QString& operator_name) {
    // The file name comes from the table's spelling, not the caller's: "DJEZZY" matches "Djezzy"
    // and gives "djezzy.png".
    for (const auto& entry : theme::OPERATOR_COLORS)
        if (operator_name.compare(entry.name, Qt::CaseInsensitive) == 0)
            return QString(entry.name).toLower() + QStringLiteral(".png");
    return QString();
}

}  // namespace

void repolish(QWidget* widget) {
    // Qt evaluates property selectors when it polishes a widget, so setProperty alone on a widget
    // already polished leaves the old look in place.
    QStyle* style = widget->style();
    style->unpolish(widget);
    style->polish(widget);
}

QLabel* label(const QString& text, const QString& name, LabelOptions opts) {
    auto* l = new QLabel(text, opts.parent);
    if (!name.isEmpty())
        l->setObjectName(name);
    l->setWordWrap(opts.wrap);
    return l;
}

QLabel* plain_label(const QString& text, const QString& name, LabelOptions opts) {
    // Created empty so that the plain format is set before the text arrives; the text is then
    // never examined for markup.
    QLabel* l = label(QString(), name, opts);
    l->setTextFormat(Qt::PlainText);
    l->setText(text);
    return l;
}

QLabel* flag(const QString& text, const QString& tone, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    l->setObjectName(QStringLiteral("flag"));
    if (!tone.isEmpty())
        l->setProperty("tone", tone);
    return l;
}

QLabel* status_pill(const QString& status, const std::optional<QString>& text, QWidget* parent) {
    auto* l = new QLabel(text ? *text : i18n::tr(QStringLiteral("outcome.") + status), parent);
    l->setObjectName(QStringLiteral("status"));
    // Only the property falls back to "none". The message key above still uses the status as
    // given, so an unknown status needs its own "outcome." text or an explicit `text`.
    l->setProperty("status", theme::is_known_status(status) ? status : QStringLiteral("none"));
    l->setAlignment(Qt::AlignCenter);
    return l;
}

QPushButton* button(const QString& text, const QString& name, std::function<void()> on_click,
                    QWidget* parent) {
    auto* b = new QPushButton(text, parent);
    if (!name.isEmpty())
        b->setObjectName(name);
    b->setCursor(Qt::PointingHandCursor);
    // An empty function leaves the button unconnected. The button is also the connection's
    // context, so the handler goes away with it.
    if (on_click)
        QObject::connect(b, &QPushButton::clicked, b, [fn = std::move(on_click)] {
            base::guarded(log(), QStringLiteral("Erreur dans une action d'interface"), fn);
        });
    return b;
}

QLabel* operator_logo(const QString& operator_name, int size, QWidget* parent) {
    auto* l = new QLabel(parent);
    l->setFixedSize(size, size);
    QPixmap pix;
    const QString file = logo_file(operator_name);
    if (!file.isEmpty()) {
        // Lists show a logo per row: load and scale each image once.
        const QString path = theme::resource_path(QStringLiteral("assets/operators/") + file);
        // The size is part of the key because the cache holds the scaled image: the same logo at
        // 28 and at 56 pixels makes two entries.
        const QString key = QStringLiteral("operator-logo:%1:%2").arg(path).arg(size);
        // The file is read only on a cache miss. A failed load leaves `pix` null and caches
        // nothing, so the next call tries the file again.
        if (!QPixmapCache::find(key, &pix) && pix.load(path)) {
            pix = pix.scaled(size, size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
            QPixmapCache::insert(key, pix);
        }
    }
    // Null here means an unknown operator or an image that did not load; both get the bullet, at
    // 14 px for the default size of 28.
    if (!pix.isNull()) {
        l->setPixmap(pix);
    } else {
        l->setText(QStringLiteral("\u25CF"));
        l->setStyleSheet(
            QStringLiteral("color: %1; font-size: %2px;").arg(theme::MUTED, QString::number(size / 2)));
        l->setAlignment(Qt::AlignCenter);
    }
    return l;
}

QVBoxLayout* make_card(QFrame* frame, bool dark, const QString& tone) {
    frame->setObjectName(dark ? QStringLiteral("cardDark") : QStringLiteral("card"));
    if (!tone.isEmpty())
        frame->setProperty("tone", tone);
    // Constructing the layout on the frame installs it there, so the frame must not have a layout
    // yet.
    auto* layout = new QVBoxLayout(frame);
    layout->setContentsMargins(18, 16, 18, 16);
    layout->setSpacing(8);
    return layout;
}

Card card(bool dark, const QString& tone, QWidget* parent) {
    auto* frame = new QFrame(parent);
    return {frame, make_card(frame, dark, tone)};
}

Metric metric(const QString& title, const QString& value, const QString& hint, const QString& tone,
              QWidget* parent) {
    // The card gets an empty tone on purpose: `tone` colours the value alone. Title, value and
    // hint all go through label(), so outside text must be escaped by the caller.
    const Card c = card(false, QString(), parent);
    c.frame->setMinimumHeight(96);
    c.layout->addWidget(label(title, QStringLiteral("metricLabel"), {.parent = c.frame}));
    QLabel* value_label = label(value, QStringLiteral("metricValue"), {.parent = c.frame});
    if (!tone.isEmpty())
        value_label->setProperty("tone", tone);
    c.layout->addWidget(value_label);
    QLabel* hint_label = label(hint, QStringLiteral("small"), {.wrap = true, .parent = c.frame});
    c.layout->addWidget(hint_label);
    // Takes up the spare height, so the three labels stay together at the top when a row stretches
    // the tile.
    c.layout->addStretch(1);
    return {c.frame, value_label, hint_label};
}

QFrame* alert_tile(const QString& level, const QString& title, const QString& text, QWidget* parent) {
    auto* frame = new QFrame(parent);
    frame->setObjectName(QStringLiteral("alert"));
    frame->setProperty("level", level);
    auto* row = new QHBoxLayout(frame);
    row->setContentsMargins(12, 10, 14, 10);
    QLabel* icon = label(alert_glyph(level), QStringLiteral("alertIcon"), {.parent = frame});
    // Set on the icon as well as on the frame, because a property selector looks at the widget's
    // own properties, not at its parent's.
    icon->setProperty("level", level);
    icon->setFixedSize(36, 36);
    row->addWidget(icon);
    auto* column = new QVBoxLayout;
    column->setSpacing(0);
    row->addLayout(column, 1);
    // The bold is ours; the title itself may carry a number or a device id, so it is escaped.
    QLabel* title_label = label(QString(), QString(), {.parent = frame});
    title_label->setTextFormat(Qt::RichText);
    title_label->setText(QStringLiteral("<b>") + base::html_escape(title) + QStringLiteral("</b>"));
    column->addWidget(title_label);
    if (!text.isEmpty())
        column->addWidget(plain_label(text, QStringLiteral("small"), {.wrap = true, .parent = frame}));
    return frame;
}

PageHeader page_header(const QString& title, const QString& subtitle, const QList<QWidget*>& actions,
                       QWidget* parent) {
    auto* host = new QWidget(parent);
    auto* row = new QHBoxLayout(host);
    row->setContentsMargins(0, 0, 0, 6);
    auto* column = new QVBoxLayout;
    column->setSpacing(2);
    column->addWidget(label(title, QStringLiteral("h1"), {.parent = host}));
    QLabel* sub = label(subtitle, QStringLiteral("subtitle"), {.wrap = true, .parent = host});
    column->addWidget(sub);
    // The stretch of 1 gives the text column all the spare width, which pushes the actions to the
    // far end of the row.
    row->addLayout(column, 1);
    // Adding an action to the row also makes `host` its parent, so the header owns the buttons
    // from here on.
    for (QWidget* action : actions)
        row->addWidget(action, 0, Qt::AlignBottom);
    return {host, sub};
}

QScrollArea* scroll_page(QWidget* content) {
    content->setObjectName(QStringLiteral("scrollHost"));
    return new PageScroll(content);
}

namespace {

// A dialog's body never scrolls sideways: at its narrowest, the content's least width and the vertical
// bar that a short screen brings.
class DialogBody : public PageScroll {
public:
    using PageScroll::PageScroll;
    // Counts the vertical bar even while it is hidden, so its appearance takes no width from the
    // fields: content at least 400 wide and a bar of 14 give a hint of at least 414.
    QSize minimumSizeHint() const override {
        QSize hint = PageScroll::minimumSizeHint();
        if (const QWidget* content = widget())
            hint.setWidth(std::max(
                hint.width(), content->minimumSizeHint().width() + verticalScrollBar()->sizeHint().width()));
        return hint;
    }
};

}  // namespace

QScrollArea* dialog_body(QWidget* content) {
    content->setObjectName(QStringLiteral("scrollHost"));
    auto* area = new DialogBody(content);
    area->set_whole_height_asked(false);
    return area;
}

void keep_on_screen(QWidget* window, int margin) {
    const QScreen* screen = window->screen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    const QRect room = area.marginsRemoved(QMargins(margin, margin, margin, margin));
    QRect frame = window->frameGeometry();
    const int extra = frame.height() - window->height();  // the title bar and borders
    // A frame taller than the available area gets all of it; one that only overruns the margins is
    // cut to the room between them. With an area 728 high, a margin of 16 and 30 of title bar and
    // borders, a frame of 800 gets a window height of 698 and one of 720 gets 666, unless the
    // minimum height is larger.
    if (frame.height() > area.height())
        window->resize(window->width(), std::max(window->minimumHeight(), area.height() - extra));
    else if (frame.height() > room.height())
        window->resize(window->width(), std::max(window->minimumHeight(), room.height() - extra));
    // Read again because the resize may have changed it; whether the margins can be kept depends
    // on the new size. If either dimension does not fit the room, the margins are dropped on both
    // axes.
    frame = window->frameGeometry();
    const QRect inside = frame.height() <= room.height() && frame.width() <= room.width() ? room : area;
    // QRect::right() is the last pixel inside, hence the + 1. The inner max keeps the upper bound
    // from falling below the lower one, which std::clamp requires; a frame too wide then sits at
    // the left edge.
    const int x =
        std::clamp(frame.x(), inside.left(), std::max(inside.left(), inside.right() + 1 - frame.width()));
    // By the same rule a frame too tall is put at the top, which keeps its title bar in reach and
    // lets the bottom overrun.
    const int y =
        std::clamp(frame.y(), inside.top(), std::max(inside.top(), inside.bottom() + 1 - frame.height()));
    if (QPoint(x, y) != frame.topLeft())
        window->move(x, y);
}

namespace {

// A window's title bar and borders; before the platform can measure them (X11 before the window manager
// took the window), a title bar of this height.
constexpr int kGuessedTitleBar = 40;

QSize frame_extra(const QWidget* window) {
    // The two sizes are equal until the platform reports a frame, so a height difference of zero
    // is read as not measured yet.
    const QSize extra = window->frameGeometry().size() - window->size();
    return extra.height() > 0 ? extra : QSize(extra.width(), kGuessedTitleBar);
}

// Runs fit_on_screen on every showing of the window it watches.
class FitWhenShown : public QObject {
public:
    // The window is the filter's parent: it frees the filter, and parent() later tells which
    // object's events count.
    FitWhenShown(QWidget* window, int margin) : QObject(window), margin_(margin) {
        window->installEventFilter(this);
    }
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show && watched == parent())
            base::guarded(log(), QStringLiteral("Taille de fenetre"),
                          [&] { fit_on_screen(static_cast<QWidget*>(watched), margin_); });
        // False lets the event go on to the window, which still has to handle its own showing.
        return false;
    }

private:
    int margin_;
};

}  // namespace

void fit_on_screen(QWidget* window, int margin) {
    const QScreen* screen = window->screen();
    if (!screen)
        return;
    const QRect room = screen->availableGeometry().marginsRemoved(QMargins(margin, margin, margin, margin));
    // Never narrower than its layout needs: an explicit minimum width keeps the layout's own from applying,
    // and a body squeezed below it scrolls sideways.
    if (const QLayout* layout = window->layout())
        window->setMinimumWidth(std::max(window->minimumWidth(), layout->totalMinimumSize().width()));
    const QSize extra = frame_extra(window);
    // Its width too: Qt's two thirds of a small screen can be narrower than the fields.
    const QSize hint = window->sizeHint();
    // Takes the larger of the present and the preferred width, cut to the room but not below the
    // minimum. A window of 600 with a hint of 720 becomes 720; where room less borders is 698, it
    // becomes 698 if its minimum allows.
    int width = std::min(std::max(window->width(), hint.width()),
                         std::max(window->minimumWidth(), room.width() - extra.width()));
    // Wrapped text gets taller as it gets narrower, so the width has to be chosen first and the
    // layout asked for its height at that width.
    int wanted = hint.height();
    if (const QLayout* layout = window->layout(); layout && layout->hasHeightForWidth())
        wanted = layout->totalHeightForWidth(width);
    // The present height plays no part, so a window taller than its content needs shrinks. The max
    // in the upper bound keeps the clamp valid should the minimum exceed the maximum.
    const int height = std::clamp(std::min(wanted, room.height() - extra.height()), window->minimumHeight(),
                                  std::max(window->minimumHeight(), window->maximumHeight()));
    width =
        std::clamp(width, window->minimumWidth(), std::max(window->minimumWidth(), window->maximumWidth()));
    if (window->size() != QSize(width, height)) {
        // About the same centre: Qt centres a dialog over its parent before it is shown.
        const QSize grown = QSize(width, height) - window->size();
        window->resize(width, height);
        // Half the growth goes to each side: from 600x400 to 720x500 the window moves 60 left and
        // 50 up.
        window->move(window->pos() - QPoint(grown.width() / 2, grown.height() / 2));
    }
    // Needed even when the size did not change, as the window may still stand partly off the
    // screen.
    keep_on_screen(window, margin);
}

void fit_on_screen_when_shown(QWidget* window, int margin) {
    // The window owns the filter, so nothing is kept here. Each call adds another filter, so one
    // call per window is enough.
    new FitWhenShown(window, margin);
}

void clear_layout(QLayout* layout) {
    while (layout->count() > 0) {
        // takeAt hands the item over to this function, so each branch below has to dispose of it;
        // always taking index 0 keeps the loop right as the rest move up.
        QLayoutItem* item = layout->takeAt(0);
        if (QWidget* w = item->widget()) {
            // Kept in its parent until deleted: a widget unparented is styled again, its whole tree, only
            // to be deleted.
            w->hide();
            // The deletion waits for the event loop, so a button can clear the layout it sits in
            // from its own click. Deleting the item does not delete the widget.
            w->deleteLater();
            delete item;
        } else if (QLayout* nested = item->layout()) {
            clear_layout(nested);
            // The nested layout is its own item: deleting it later frees both.
            nested->deleteLater();
        } else {
            delete item;
        }
    }
}

}  // namespace parlune::ui::kit
