#pragma once
// Small conversions for the data tables: a null QString or an invalid QVariant stands for "none".
#include <QList>
#include <QMetaType>
#include <QString>
#include <QVariant>
#include <optional>
#include <stdexcept>

#include "vantro/catalog.h"
#include "vantro/outcome.h"
#include "vantro/routing.h"

Q_DECLARE_METATYPE(parlune::vantro::Reply)
Q_DECLARE_METATYPE(parlune::vantro::ModemSlot)
Q_DECLARE_METATYPE(parlune::vantro::SimCandidate)
Q_DECLARE_METATYPE(parlune::vantro::ReviewPair)

namespace vantro_test {

inline std::optional<QString> opt(const QString& s) {
    if (s.isNull())
        return std::nullopt;
    return s;
}

inline QString text_or_null(const std::optional<QString>& s) {
    return s ? *s : QString();
}

inline std::optional<qint64> opt_amount(const QVariant& v) {
    if (!v.isValid())
        return std::nullopt;
    return v.toLongLong();
}

inline const QVariant kNone;

// The catalogue entry of this operator and key.
inline parlune::vantro::RechargeMethod method(const QString& op, const QString& key) {
    for (const auto& m : parlune::vantro::methods_for(op)) {
        if (m.key == key)
            return m;
    }
    throw std::logic_error("no such method");
}

}  // namespace vantro_test
