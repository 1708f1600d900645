#pragma once
// The type and amount sections of the top-up form: the type pills of the detected operator with their hint,
// then the amount pills, the offer pills or the typed amount of the chosen type. Interface thread only.
#include "vantro/catalog.h"

#include <QList>
#include <QObject>
#include <QString>
#include <optional>
#include <utility>

class QButtonGroup;
class QGridLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;
class QWidget;

namespace parlune::ui::vantro {

class TypePicker : public QObject {
    Q_OBJECT
public:
    // Builds both sections as children of `parent` (the form), which places type_box() then amount_box().
    explicit TypePicker(QWidget* parent);

    QWidget* type_box() const { return type_box_; }
    QWidget* amount_box() const { return amount_box_; }

    // The pills of `op`'s types (none without an operator); the first type is chosen.
    void set_operator(const std::optional<QString>& op);
    // Shows the amount section for a type that takes an amount or offers, the typed amount for the former.
    void update_sections();

    const std::optional<parlune::vantro::RechargeMethod>& method() const { return method_; }
    std::optional<qint64> amount() const { return amount_; }
    // The label of the chosen offer, shown on the ticket; empty for a plain amount.
    const QString& offer_label() const { return offer_label_; }

Q_SIGNALS:
    // The type or the amount changed by the user's hand.
    void changed();
    // Enter in the typed amount.
    void entered();

private:
    void build_types(QWidget* parent);
    void build_amounts(QWidget* parent);
    void select_method(const parlune::vantro::RechargeMethod& method);
    void rebuild_amounts();
    void add_offers();
    void add_amounts();
    void add_amount_button(QPushButton* button, qint64 amount, int index, int columns);
    void check_amount_button(qint64 amount);
    void select_offer(qint64 amount, const QString& label_text);
    void select_amount(qint64 amount);
    void on_custom_amount(const QString& text);
    void clear_custom();

    std::optional<parlune::vantro::RechargeMethod> method_;
    std::optional<qint64> amount_;
    QString offer_label_;
    QList<std::pair<QString, QPushButton*>> method_buttons_;
    QList<std::pair<QPushButton*, qint64>> amount_buttons_;

    QWidget* type_box_ = nullptr;
    QVBoxLayout* type_layout_ = nullptr;
    QWidget* type_host_ = nullptr;
    QGridLayout* type_grid_ = nullptr;
    QButtonGroup* method_group_ = nullptr;
    QLabel* method_hint_ = nullptr;
    QWidget* amount_box_ = nullptr;
    QLabel* amount_title_ = nullptr;
    QVBoxLayout* amount_layout_ = nullptr;
    QWidget* amount_host_ = nullptr;
    QGridLayout* amount_grid_ = nullptr;
    QButtonGroup* amount_group_ = nullptr;
    QWidget* custom_row_ = nullptr;
    QLineEdit* custom_ = nullptr;
};

}  // namespace parlune::ui::vantro
