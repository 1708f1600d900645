#pragma once
// One line of plain text that never widens its row: whole when there is room, else cut with "…", and
// then whole in its tooltip. It sits on the reading start of its layout direction (the right in Arabic)
// and reads in its own direction, so a device id or a number stays in order on a mirrored page. An
// emphasis (pixel size, bold) stands in for markup, which would lose the narrow no-break spaces of
// amounts. Looks (colour, size) come from the style sheet by object name, like any label.
#include <QLabel>
#include <QString>

namespace parlune::ui::kit {

class ElidedLabel : public QLabel {
public:
    explicit ElidedLabel(const QString& text = QString(), const QString& name = QString(),
                         QWidget* parent = nullptr);

    // Bold and, when `pixel_size` > 0, that size in place of the style's.
    void set_emphasis(int pixel_size, bool bold = true);
    // The whole text; the same as setText, with the tooltip kept in step.
    void set_full_text(const QString& text);
    // The text is cut at the label's present width.
    bool elided() const;
    bool bold() const { return bold_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QFont shown_font() const;
    void update_tip();

    int pixel_size_ = 0;
    bool bold_ = false;
};

}  // namespace parlune::ui::kit
