#pragma once
// The history table's header, whose titles are cut with "…" rather than clipped.
#include "ui/history/pixel_copies.h"

#include <QHash>
#include <QHeaderView>

namespace parlune::ui::history {

// The table's header: a title too long for its column is cut with "…" (the whole title in a tooltip); the
// style sheet's sections would clip it in the middle of a letter.
class HistoryHeader : public QHeaderView {
    Q_OBJECT
public:
    explicit HistoryHeader(QWidget* parent = nullptr);

    // The font the style sheet gives the sections' titles.
    QFont title_font() const;
    // The title of `section` as its width lets it show.
    QString shown_title(int section) const;
    // Gives the stretched last section its width now rather than at the next turn of the event loop.
    void stretch_now() { resizeSections(); }
    // The largest title's section, kept: it changes with the titles, the font and the style only, but
    // QHeaderView measures every title again after any section is resized, which every refill does.
    QSize sizeHint() const override;
    // How many painted sections are kept to be copied; whether they are kept (on unless a test compares).
    qsizetype kept_sections() const { return kept_.size(); }
    void set_keeping(bool on) { keeping_ = on; }

protected:
    // A section shown again as it was (same title, size, state and look) is copied from the pixels it gave:
    // each refill that resizes the columns repaints the header, and the style sheet's section costs more to
    // draw than to copy.
    void paintSection(QPainter* painter, const QRect& rect, int section) const override;
    void initStyleOptionForIndex(QStyleOptionHeader* option, int section) const override;
    bool viewportEvent(QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // What each title's section adds to it (the style's padding), by title: asking the style sheet at every
    // paint of every section costs more than the paint.
    mutable QHash<QString, int> paddings_;
    // Each title's width in the title font.
    mutable QHash<QString, int> advances_;
    mutable QSize hint_;
    mutable QStringList hint_titles_;  // what `hint_` was measured for
    mutable PixelCopies kept_;         // the sections drawn, by their title, size, state and look
    bool keeping_ = true;
};

}  // namespace parlune::ui::history
