#pragma once
// The four headline cards, in one row of equal shares: today (dark), the period's success rate, the
// period, and the processing time of a top-up. Built once; each refresh sets their figures.
#include "monitor/stats.h"
#include "ui/dashboard/rules.h"

#include <QList>

class QFrame;
class QHBoxLayout;
class QLabel;

namespace parlune::ui::charts {
class Gauge;
class Sparkline;
}  // namespace parlune::ui::charts

namespace parlune::ui::dashboard {

class HeroCards {
public:
    explicit HeroCards(QWidget* host);
    QHBoxLayout* layout() const { return row_; }
    void show(const monitor::DashboardStats& stats, const Timings& timings);

private:
    void build_today(QWidget* host);
    void build_rate(QWidget* host);
    void build_period(QWidget* host);
    void build_timing(QWidget* host);

    QHBoxLayout* row_;
    QLabel* today_total_ = nullptr;
    QLabel* trend_ = nullptr;
    QList<QLabel*> chips_;
    QLabel* today_amount_ = nullptr;
    charts::Gauge* gauge_ = nullptr;
    QLabel* rate_caption_ = nullptr;
    QLabel* period_title_ = nullptr;
    QLabel* period_total_ = nullptr;
    QLabel* period_avg_ = nullptr;
    charts::Sparkline* spark_ = nullptr;
    QLabel* period_amount_ = nullptr;
    QLabel* median_ = nullptr;
    QList<QLabel*> timing_values_;  // average, 90th percentile, measures
};

}  // namespace parlune::ui::dashboard
