/*
 * Translates page keys to names and back through one table, so the two directions cannot disagree.
 */
#include "ui/page_api/page.h"

#include <array>
#include <utility>

namespace parlune::ui::page_api {

namespace {

// A key without a row here has an empty name and cannot be found by page_key.
constexpr std::array<std::pair<PageKey, const char*>, 5> kNames{{
    {PageKey::Vantro, "vantro"},
    {PageKey::Dashboard, "dashboard"},
    {PageKey::Session, "session"},
    {PageKey::History, "history"},
    {PageKey::Sims, "sims"},
}};

}  // namespace

QString page_name(PageKey key) {
    for (const auto& [k, name] : kNames)
        if (k == key)
            return QString::fromLatin1(name);
    return {};
}

// The comparison is exact, case included: "Sims" finds nothing.
std::optional<PageKey> page_key(QStringView name) {
    for (const auto& [k, text] : kNames)
        if (name == QLatin1StringView(text))
            return k;
    return std::nullopt;
}

}  // namespace parlune::ui::page_api
