/*
 * Declares a Qt Test case whose private slots run in declaration order, between initTestCase and
 * cleanupTestCase; result_shapes and sms_date_bound run once for each row that their _data slots
 * add.
 */
#pragma once
#include <QObject>

class TransportTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void result_shapes_data();
    void result_shapes();
    void cancelled_keeps_last_ussd();
    void cancel_set_before_does_not_stop_the_send();
    void may_send_false_sends_nothing();
    void wait_zero_reads_once();
    void empty_content_keeps_waiting();
    void accepted_menu_wins_over_sms();
    void sms_date_bound_data();
    void sms_date_bound();
    void inbox_snapshot();
    void no_inbox_request_without_watch();
    void send_errors();
    void log_line();
    void release();
    void inbox_helpers();
};
