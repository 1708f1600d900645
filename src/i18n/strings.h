#pragma once
// Message look-up by key: French and Arabic tables built into the program, French as fallback,
// the key itself when no table has a text for it.
#include <QList>
#include <QPair>
#include <QString>

#include "base/format.h"

namespace parlune::i18n {

// Text of `key` in the current language, else in French, else the key itself (an empty text counts as none).
QString tr(const QString& key);

// Same, with the placeholders filled from `values` when at least one is given; values the text does not
// use are ignored, and a placeholder without a value throws base::MissingKeyError naming it.
QString tr(const QString& key, const base::NamedArgs& values);

// The same for a key written in the code, so that callers need no wrapper: tr("sims.title"),
// tr("rc.amount", {{QStringLiteral("n"), 500}}). The key is UTF-8 (in practice ASCII).
QString tr(const char* key, const base::NamedArgs& values = {});

// The text of `key` for the count `n`, its "{n}" filled: the row "<key>.one" where the current language puts
// the count in the singular (French: 0 and 1; Arabic: 1) and has that row, else `key`.
QString tr_count(const QString& key, qint64 n);
QString tr_count(const char* key, qint64 n);

// "fr" or "ar" exactly; any other code selects French.
void set_language(const QString& code);
QString current_language();
bool is_rtl();

using Table = QList<QPair<QString, QString>>;

// All rows of a language after the console rows were merged in; empty for a code other than "fr" or "ar".
const Table& table(const QString& lang);

}  // namespace parlune::i18n
