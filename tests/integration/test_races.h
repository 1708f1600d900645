/*
 * Declares the race checks; the _data slot supplies rows to its namesake.
 */
#pragma once
#include <QObject>

class RacesTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void manual_decision_against_the_monitor_data();
    void manual_decision_against_the_monitor();
    void monitor_passes_during_topups();
};
