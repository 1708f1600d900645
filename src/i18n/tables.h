#pragma once
// The built-in message rows and the ordered table they are merged into.
#include <QHash>
#include <QList>
#include <QPair>
#include <QString>
#include <span>
#include <string_view>

namespace parlune::i18n {

struct Row {
    std::u16string_view key;
    std::u16string_view text;
};

// The rows as written in the sources, for "fr" or "ar" (empty otherwise).
std::span<const Row> interface_rows(const QString& lang);
std::span<const Row> console_rows(const QString& lang);

// Key-to-text map that keeps the order in which keys first arrived; a row with a key already present
// replaces that text in place.
class MessageTable {
public:
    void add(const QString& key, const QString& text);
    void add(std::span<const Row> rows);
    const QString* find(const QString& key) const;
    const QList<QPair<QString, QString>>& rows() const { return rows_; }

private:
    QList<QPair<QString, QString>> rows_;
    QHash<QString, qsizetype> index_;
};

// Text of `key` in `current`, else in `fallback`, else the key; an empty text counts as no row.
QString resolve(const MessageTable& current, const MessageTable& fallback, const QString& key);

}  // namespace parlune::i18n
