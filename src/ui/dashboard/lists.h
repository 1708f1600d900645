#pragma once
// The foot of the page: the latest top-ups (the wider card, with its way to the whole history) and the
// top-ups to decide (with theirs). Their lines are kept and set anew at each refresh.
#include "monitor/stats.h"
#include "ui/dashboard/rules.h"
#include "ui/kit/in_place.h"

#include <QFrame>

class QHBoxLayout;
class QLabel;
class QPushButton;
class QVBoxLayout;

namespace parlune::ui::dashboard {

// A top-up of the latest: logo, number (else its code) over operator, type and amount, pill, time.
class RecentLine : public QWidget {
public:
    explicit RecentLine(QWidget* parent);
    void show_row(const storage::SessionRow& row);

private:
    QLabel* logo_;
    QLabel* number_;
    QLabel* details_;
    QLabel* pill_;
    QLabel* time_;
};

// A top-up to decide: logo, number, amount, reason.
class ReviewLine : public QWidget {
public:
    explicit ReviewLine(QWidget* parent);
    void show_row(const storage::SessionRow& row);

private:
    QLabel* logo_;
    QLabel* number_;
    QLabel* amount_;
    QLabel* reason_;
};

class BottomLists {
public:
    BottomLists(QWidget* host, const Navigate& navigate);
    QHBoxLayout* layout() const { return row_; }
    void show(const monitor::DashboardStats& stats);

private:
    QHBoxLayout* row_;
    QVBoxLayout* recent_layout_ = nullptr;
    QLabel* no_recent_ = nullptr;
    kit::RowPool<RecentLine> recent_;
    QFrame* reviews_card_ = nullptr;
    QVBoxLayout* reviews_layout_ = nullptr;
    QLabel* no_review_ = nullptr;
    QPushButton* decide_ = nullptr;
    kit::RowPool<ReviewLine> reviews_;
};

}  // namespace parlune::ui::dashboard
