/*
 * Declares the transfer, SMS, balance and statistics checks as private slots, which Qt Test runs
 * in declaration order; a slot ending in _data fills the rows for the slot of the same name
 * without that suffix.
 */
#pragma once
#include <QObject>

class MoneyPathsTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void djezzy_transfer_debits_once_and_hides_the_pin();
    void mobilis_transfer_settled_by_sms_data();
    void mobilis_transfer_settled_by_sms();
    void late_sms_caught_by_the_next_topup_counts_once();
    void mobilis_transfer_over_http();
    void refused_and_unclear_amounts_data();
    void refused_and_unclear_amounts();
    void balance_read_after_topups();
    void cancelled_while_the_sms_is_awaited();
    void balance_read_while_the_sms_is_awaited_data();
    void balance_read_while_the_sms_is_awaited();
    void decision_by_hand_after_a_read_took_the_topup_in();
    void decision_after_the_first_read_data();
    void decision_after_the_first_read();
    void statistics_of_a_day();
};
