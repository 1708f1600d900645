#pragma once
// Compiled patterns shared by the rule files. Internal to the module.
#include <QRegularExpression>
#include <QString>
#include <QStringView>

namespace parlune::vantro::detail {

// The pattern compiled with Unicode classes always, plus `extra`; compiled at once so that a shared
// const copy is only ever read.
QRegularExpression compile(const QString& pattern, QRegularExpression::PatternOptions extra = {});

// The compiled form of a pattern given as text, kept per thread (no lock, nothing shared).
const QRegularExpression& cached(const QString& pattern, QRegularExpression::PatternOptions extra);

// Orders texts by code point (UTF-16 order differs above the surrogates): <0, 0, >0.
int cp_compare(QStringView a, QStringView b);

inline constexpr auto kFolded =
    QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption;

}  // namespace parlune::vantro::detail
