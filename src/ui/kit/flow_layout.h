#pragma once
// A row of small items (legend chips, SIM flags) that breaks onto further lines when the width runs
// short, so such a row never sets the width of its card. Mirrors in right-to-left.
#include <QLayout>
#include <QList>

namespace parlune::ui::kit {

class FlowLayout : public QLayout {
public:
    explicit FlowLayout(int h_spacing = 6, int v_spacing = 4);
    ~FlowLayout() override;

    void addItem(QLayoutItem* item) override;
    int count() const override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    Qt::Orientations expandingDirections() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;
    QSize minimumSize() const override;
    QSize sizeHint() const override;
    void setGeometry(const QRect& rect) override;

private:
    // Places the items within `rect` (only measures when `apply` is false); returns the height used.
    int arrange(const QRect& rect, bool apply) const;

    QList<QLayoutItem*> items_;
    int h_spacing_;
    int v_spacing_;
};

}  // namespace parlune::ui::kit
