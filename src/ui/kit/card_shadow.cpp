#include "ui/kit/card_shadow.h"

#include "base/guard.h"
#include "base/log.h"

#include <QtWidgets/qtwidgetsglobal.h>
#include <QEvent>
#include <QImage>
#include <QPainter>
#include <QPointer>
#include <QRect>
#include <QRegion>
#include <QWidget>
#include <algorithm>

QT_BEGIN_NAMESPACE
// The blur Qt's drop-shadow effect runs (exported by Qt Widgets, not declared in its public headers): with it
// the shadow keeps the pixels the effect gave.
Q_WIDGETS_EXPORT void qt_blurImage(QPainter* p, QImage& blurImage, qreal radius, bool quality, bool alphaOnly,
                                   int transposed = 0);
QT_END_NAMESPACE

namespace parlune::ui::kit {

namespace {

const base::Logger& log() {
    static const base::Logger logger(QStringLiteral("parlune.ui.kit"));
    return logger;
}

// Follows the card (its parent, geometry and visibility) and paints the shadow on its parent.
class CardShadow : public QObject {
public:
    CardShadow(QWidget* card, const Shadow& shadow) : QObject(card), card_(card), shadow_(shadow) {
        // The room the blur and the offset take around the card, as the effect's bounding rectangle.
        const int b = shadow.blur;
        pad_ = {std::max(0, b - shadow.offset.x()), std::max(0, b - shadow.offset.y()),
                std::max(0, b + shadow.offset.x()), std::max(0, b + shadow.offset.y())};
        card->installEventFilter(this);
        watch(card->parentWidget());
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == card_)
            card_event(event->type());
        else if (watched == parent_ && event->type() == QEvent::Paint)
            base::guarded(log(), QStringLiteral("Erreur en dessinant une ombre"), [&] { paint(); });
        return false;
    }

private:
    void watch(QWidget* parent) {
        parent_ = parent;
        if (parent_)
            parent_->installEventFilter(this);
        area_ = area();
    }

    void card_event(QEvent::Type type) {
        switch (type) {
            case QEvent::ParentAboutToChange:
                refresh_parent();
                if (parent_)
                    parent_->removeEventFilter(this);
                parent_ = nullptr;
                break;
            case QEvent::ParentChange:
                watch(card_->parentWidget());
                refresh_parent();
                break;
            case QEvent::Move:
            case QEvent::Resize:
            case QEvent::Show:
            case QEvent::Hide:
                refresh_parent();
                break;
            default:
                break;
        }
    }

    // The shadow's rectangle on the parent, card included.
    QRect area() const {
        return card_->geometry().adjusted(-pad_.left(), -pad_.top(), pad_.right(), pad_.bottom());
    }

    // Repaints where the shadow was and where it is now.
    void refresh_parent() {
        const QRect now = area();
        if (parent_)
            parent_->update(QRegion(area_).united(now));
        area_ = now;
    }

    void paint() {
        if (!card_->isVisible())
            return;
        const qreal dpr = parent_->devicePixelRatioF();
        if (image_.isNull() || made_for_ != card_->size() || image_.devicePixelRatio() != dpr)
            make_image(dpr);
        QPainter painter(parent_);
        painter.drawImage(area().topLeft(), image_);
    }

    // As the drop-shadow filter does it: the card's shape moved by the offset, its alpha blurred, then
    // tinted.
    void make_image(qreal dpr) {
        const QSize logical = card_->size().grownBy(pad_);
        const auto blank = [&] {
            QImage image(logical * dpr, QImage::Format_ARGB32_Premultiplied);
            image.setDevicePixelRatio(dpr);
            image.fill(0);
            return image;
        };
        QImage shape = blank();
        card_->render(&shape, QPoint(pad_.left(), pad_.top()), QRegion(), QWidget::RenderFlags());
        QImage moved = blank();
        {
            QPainter p(&moved);
            p.setCompositionMode(QPainter::CompositionMode_Source);
            p.drawImage(shadow_.offset, shape);
        }
        image_ = blank();
        {
            QPainter p(&image_);
            qt_blurImage(&p, moved, shadow_.blur * dpr, false, true);
        }
        QPainter p(&image_);
        p.setCompositionMode(QPainter::CompositionMode_SourceIn);
        p.fillRect(image_.rect(), shadow_.color);
        made_for_ = card_->size();
    }

    QWidget* card_;
    Shadow shadow_;
    QMargins pad_;
    QPointer<QWidget> parent_;
    QRect area_;
    QImage image_;
    QSize made_for_;
};

}  // namespace

void cast_shadow(QWidget* card, const Shadow& shadow) {
    new CardShadow(card, shadow);
}

}  // namespace parlune::ui::kit
