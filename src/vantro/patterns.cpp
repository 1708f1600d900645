#include "vantro/patterns.h"

#include <QHash>
#include <QList>
#include <QThreadStorage>
#include <algorithm>
#include <utility>

namespace parlune::vantro::detail {

QRegularExpression compile(const QString& pattern, QRegularExpression::PatternOptions extra) {
    QRegularExpression re(pattern, extra | QRegularExpression::UseUnicodePropertiesOption);
    re.optimize();
    return re;
}

const QRegularExpression& cached(const QString& pattern, QRegularExpression::PatternOptions extra) {
    // One cache per thread, in Qt's thread storage rather than a thread_local object: MinGW's GCC
    // emulates thread_local, and the destructor of such an object can run after its thread's storage was
    // released (heap corruption when a worker thread ends, on Windows). Qt frees this one itself.
    using Cache = QHash<std::pair<QString, int>, QRegularExpression>;
    static QThreadStorage<Cache> caches;
    Cache& cache = caches.localData();
    // Patterns come from the fixed tables, so the cache stays small; the bound only guards odd callers.
    const std::pair<QString, int> key{pattern, int(extra.toInt())};
    auto it = cache.constFind(key);
    if (it != cache.constEnd())
        return *it;
    if (cache.size() >= 256)
        cache.clear();
    return *cache.insert(key, compile(pattern, extra));
}

int cp_compare(QStringView a, QStringView b) {
    const QList<uint> x = a.toUcs4();
    const QList<uint> y = b.toUcs4();
    const qsizetype n = std::min(x.size(), y.size());
    for (qsizetype i = 0; i < n; ++i) {
        if (x[i] != y[i])
            return x[i] < y[i] ? -1 : 1;
    }
    if (x.size() == y.size())
        return 0;
    return x.size() < y.size() ? -1 : 1;
}

}  // namespace parlune::vantro::detail
