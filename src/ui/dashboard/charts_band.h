#pragma once
// The band of charts: the top-ups per day across the page, then a grid of the outcome ring, the hours
// of activity, the breakdowns by operator and by type, the main failure reasons and the amounts per
// operator. Built once; each refresh hands the charts their data and shows or hides kept lines.
#include "monitor/stats.h"
#include "ui/kit/in_place.h"

#include <QDateTime>
#include <QList>
#include <QWidget>

class QFrame;
class QHBoxLayout;
class QLabel;
class QVBoxLayout;

namespace parlune::ui::charts {
class Donut;
class HourBars;
class StackedBars;
}  // namespace parlune::ui::charts

namespace parlune::ui::dashboard {

class BreakdownCard;
class FigureLine;

class ChartsBand {
public:
    explicit ChartsBand(QWidget* host);
    QVBoxLayout* layout() const { return outer_; }
    // `now` marks today's bar and the current hour.
    void show(const monitor::DashboardStats& stats, const QDateTime& now);

private:
    QFrame* build_per_day(QWidget* host);
    QFrame* build_status(QWidget* host);
    QFrame* build_hours(QWidget* host);
    void fit_ring();
    QFrame* build_lines_card(QWidget* host, const char* chart, const char* title, QLabel*& empty,
                             QVBoxLayout*& layout);
    void show_reasons(const monitor::DashboardStats& stats);
    void show_amounts(const monitor::DashboardStats& stats);

    QVBoxLayout* outer_;
    charts::StackedBars* per_day_ = nullptr;
    // The smallest the ring gets to leave its legends one line each.
    static constexpr int RING_MIN = 110;
    QFrame* status_ = nullptr;
    QHBoxLayout* ring_row_ = nullptr;
    charts::Donut* ring_ = nullptr;
    QList<QLabel*> ring_legend_;
    charts::HourBars* hours_ = nullptr;
    QLabel* peak_ = nullptr;
    BreakdownCard* by_operator_ = nullptr;
    BreakdownCard* by_type_ = nullptr;
    QLabel* no_reason_ = nullptr;
    QVBoxLayout* reasons_layout_ = nullptr;
    kit::RowPool<FigureLine> reasons_;
    QLabel* no_amount_ = nullptr;
    QVBoxLayout* amounts_layout_ = nullptr;
    kit::RowPool<FigureLine> amounts_;
};

}  // namespace parlune::ui::dashboard
