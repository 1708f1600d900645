#include "ui/dashboard/attention.h"

#include "base/guard.h"
#include "base/log.h"

#include <QEvent>
#include <QGridLayout>

namespace parlune::ui::dashboard {

namespace {

const base::Logger& log() {
    static const base::Logger logger(QStringLiteral("parlune.ui.dashboard"));
    return logger;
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

AttentionTile::AttentionTile(QWidget* parent, const Navigate& navigate) : kit::AlertTile(parent) {
    // Four tiles share a row: long titles wrap like their texts.
    set_title_wraps(true);
    new PressFilter(this, [this, navigate] {
        if (!page_.isEmpty())
            navigate(page_);
    });
}

void AttentionTile::show_tile(const Tile& tile) {
    show_alert(tile.level, tile.title, tile.text);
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
