#include "ui/dashboard/attention.h"

#include "base/guard.h"
#include "base/log.h"
#include "base/text.h"
#include "ui/kit/widgets.h"

#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace parlune::ui::dashboard {

namespace {

const base::Logger& log() {
    static const base::Logger logger(QStringLiteral("parlune.ui.dashboard"));
    return logger;
}

QString glyph(const QString& level) {
    if (level == QLatin1String("critical") || level == QLatin1String("warning"))
        return QStringLiteral("!");
    if (level == QLatin1String("info"))
        return QStringLiteral("i");
    if (level == QLatin1String("ok"))
        return QStringLiteral("\u2713");
    return QStringLiteral("\u2022");
}

// Calls back on any mouse press over the watched tile (its labels let presses through), never on
// release, and keeps the frame's own press handling from running.
class PressFilter : public QObject {
public:
    PressFilter(QWidget* watched, std::function<void()> on_press)
        : QObject(watched), on_press_(std::move(on_press)) {
        watched->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::MouseButtonPress)
            return QObject::eventFilter(watched, event);
        base::guarded(log(), QStringLiteral("Tuile du tableau de bord"), on_press_);
        return true;
    }

private:
    std::function<void()> on_press_;
};

}  // namespace

AttentionTile::AttentionTile(QWidget* parent, const Navigate& navigate) : QFrame(parent) {
    setObjectName(QStringLiteral("alert"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 10, 14, 10);
    icon_ = new QLabel(this);
    icon_->setObjectName(QStringLiteral("alertIcon"));
    icon_->setFixedSize(36, 36);
    row->addWidget(icon_);
    auto* column = new QVBoxLayout;
    column->setSpacing(0);
    row->addLayout(column, 1);
    // Four tiles share a row: long titles wrap like their texts.
    title_ = new QLabel(this);
    title_->setTextFormat(Qt::RichText);
    title_->setWordWrap(true);
    column->addWidget(title_);
    text_ = kit::plain_label(QString(), QStringLiteral("small"), {.wrap = true});
    column->addWidget(text_);
    new PressFilter(this, [this, navigate] {
        if (!page_.isEmpty())
            navigate(page_);
    });
}

void AttentionTile::show_tile(const Tile& tile) {
    kit::set_look(this, "level", tile.level);
    kit::set_look(icon_, "level", tile.level);
    kit::set_text(icon_, glyph(tile.level));
    // The bold is ours; the title may carry a count only, but it is escaped all the same.
    kit::set_text(title_, QStringLiteral("<b>") + base::html_escape(tile.title) + QStringLiteral("</b>"));
    kit::set_text(text_, tile.text);
    kit::set_shown(text_, !tile.text.isEmpty());
    page_ = tile.page;
    setProperty("page", tile.page);
    const Qt::CursorShape shape = tile.page.isEmpty() ? Qt::ArrowCursor : Qt::PointingHandCursor;
    if (cursor().shape() != shape)
        setCursor(shape);
}

AttentionGrid::AttentionGrid(QWidget* host, Navigate navigate)
    : grid_(new QGridLayout), tiles_([this, host, navigate = std::move(navigate)](int i) {
          auto* tile = new AttentionTile(host, navigate);
          grid_->addWidget(tile, i / 4, i % 4);
          return tile;
      }) {
    grid_->setSpacing(12);
}

void AttentionGrid::show(const QList<Tile>& tiles) {
    tiles_.show(static_cast<int>(tiles.size()));
    for (int i = 0; i < tiles.size(); ++i)
        tiles_.at(i)->show_tile(tiles[i]);
}

}  // namespace parlune::ui::dashboard
