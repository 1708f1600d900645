#pragma once
// An alert tile that stays on screen and takes new contents: the frame "alert" with its level, the level's
// glyph, a bold title and a line of text (both plain: outside text is safe in them). Its row() takes
// buttons at its end. Interface thread only.
#include <QFrame>
#include <QString>

class QHBoxLayout;
class QLabel;

namespace parlune::ui::kit {

class AlertTile : public QFrame {
public:
    explicit AlertTile(QWidget* parent = nullptr);

    // Titles wrap (several tiles share a row).
    void set_title_wraps(bool wraps);
    void show_alert(const QString& level, const QString& title, const QString& text);
    QHBoxLayout* row() const { return row_; }

private:
    QHBoxLayout* row_;
    QLabel* icon_;
    QLabel* title_;
    QLabel* text_;
};

}  // namespace parlune::ui::kit
