/*
 * Declares a Qt Test class whose private slots are the test functions. The runner calls init()
 * before and cleanup() after each of them, and a slot ending in _data fills the table that the
 * slot of the same name without the suffix runs through row by row. The temporary directory and
 * the store pointer are members, so they outlive a single test.
 */
#pragma once
#include <QObject>
#include <QTemporaryDir>
#include <memory>

namespace parlune::storage {
/* A forward declaration is enough here, because a shared_ptr member may point to an incomplete
   type. */
class HistoryStore;
}

class SessionTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void meta_defaults();
    void refusals();
    void dialogue_masks_secrets();
    void display_form_used_unchanged();
    void received_text_masks_only_the_lone_pin_data();
    void received_text_masks_only_the_lone_pin();
    void sent_text_masks_the_pin_standing_alone_data();
    void sent_text_masks_the_pin_standing_alone();
    void analysis_reads_the_reply_as_received_data();
    void analysis_reads_the_reply_as_received();
    void no_response_ends_the_dialogue();
    void waits_by_network_name_data();
    void waits_by_network_name();
    void sms_answer_and_ack();
    void cancel_and_close_states();
    void cancel_during_wait_from_another_thread();
    void cancel_and_close_race();
    void cancelled_before_the_send_data();
    void cancelled_before_the_send();
    void paid_answer_cancelled_before_the_send_data();
    void paid_answer_cancelled_before_the_send();
    void close_after_the_reply_arrived();
    void failure_after_claim_frees_it();
    void storage_failure_frees_claim();
    void pending_sms_kept_and_confirmed();
    void sms_answer_reported_as_used_data();
    void sms_answer_reported_as_used();
    void sms_after_on_a_daylight_saving_day();
    void failed_start_gives_review();
    void manual_dialogue_turned_paid();
    void decided_outcome_stays();
    void without_history();
    void balance_dialogue();
    void arseli_balance_by_sms();
    void over_http_fake_hilink();
    void on_simulated_modem();

private:
    QTemporaryDir dir_;
    /* Declared after dir_ and so destroyed before it: this reference is dropped before the
       directory is removed. */
    std::shared_ptr<parlune::storage::HistoryStore> history_;
};
