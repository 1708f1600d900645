#pragma once
// The scroll area a page sits in: the page keeps its width in step with the view and never gets less height
// than it needs, so a short window scrolls the page instead of squeezing it. Interface thread only.
#include <QScrollArea>
#include <optional>

namespace parlune::ui::kit {

class PageScroll : public QScrollArea {
    Q_OBJECT
public:
    enum class Height {
        Natural,  // the content's preferred height for its width (a page of blocks)
        Fill,     // the view's height, never below the content's minimum (a page whose parts scroll)
    };

    // Takes `content`; no frame, no sideways scrolling unless the content cannot be narrower than the view.
    explicit PageScroll(QWidget* content, Height height = Height::Natural, QWidget* parent = nullptr);
    // Empty until set_content(): the content can then be made as a child of viewport(), in its place.
    explicit PageScroll(Height height, QWidget* parent = nullptr);

    // Takes `content` (best made as a child of viewport()) and watches it.
    void set_content(QWidget* content);

    // Whether the area asks its layout for the content's whole height at a width (the default): a page
    // inside another page's scroll area is then laid out whole, and only the outer area scrolls. The body
    // of a dialog asks for none: its window gives it what is left, and it scrolls (a window platform
    // such as Windows holds a window at least as tall as its layout asks for at its width, screen or not).
    void set_whole_height_asked(bool asked);

    // The content's own size (with room for the vertical bar) and, when asked, its height for a width.
    QSize sizeHint() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    int content_height(int width) const;
    void fit();
    void content_changed();

    Height height_;
    // The content's size hint and its height at that width, kept until the content's layout changes: a
    // window's layout asks for it many times a pass, and the content's layout keeps one width only.
    mutable std::optional<QSize> hint_;
    bool whole_height_asked_ = true;
    bool fitting_ = false;
};

}  // namespace parlune::ui::kit
