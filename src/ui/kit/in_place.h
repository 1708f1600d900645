#pragma once
// Changing what kit widgets show without building them again: a page that refreshes in place sets what
// differs and leaves the rest, so a refresh costs little more than its figures. Interface thread only.
#include <QString>
#include <functional>
#include <utility>
#include <vector>

class QLabel;
class QWidget;

namespace parlune::ui::kit {

// Sets the label's text when it differs (a new text lays the label out again).
void set_text(QLabel* label, const QString& text);

// Sets a dynamic property the style sheet selects on and re-polishes the widget, only when the value
// changes. An empty value removes the property, as the factories leave it unset.
void set_look(QWidget* widget, const char* property, const QString& value);

// Shows or hides the widget when that changes.
void set_shown(QWidget* widget, bool shown);

// A label made by operator_logo() shows the logo of `operator_name` at `size`, or the muted dot.
void set_operator_logo(QLabel* logo, const QString& operator_name, int size);

// Row widgets kept from one refresh to the next: a refresh asks for n rows; the missing ones are made
// once (each placed in its layout by `make`), the first n are shown and the others hidden.
template <class Row>
class RowPool {
public:
    // Makes row `index`, with its parent and its place in the layout.
    using Make = std::function<Row*(int index)>;

    explicit RowPool(Make make) : make_(std::move(make)) {}

    // Shows rows 0 to n-1 and hides the rest; rows are made as needed.
    void show(int n) {
        while (static_cast<int>(rows_.size()) < n)
            rows_.push_back(make_(static_cast<int>(rows_.size())));
        for (int i = 0; i < static_cast<int>(rows_.size()); ++i)
            set_shown(rows_[static_cast<size_t>(i)], i < n);
        shown_ = n;
    }

    Row* at(int index) const { return rows_[static_cast<size_t>(index)]; }
    int shown() const { return shown_; }
    int made() const { return static_cast<int>(rows_.size()); }

private:
    Make make_;
    std::vector<Row*> rows_;
    int shown_ = 0;
};

}  // namespace parlune::ui::kit
