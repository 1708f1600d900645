#pragma once
// The main window's frame found by its names: the stack of pages, the crumb, the modem count, the side-bar
// buttons (each with the page it opens) and their badges, the settings button.
#include "finders.h"

#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QString>

namespace parlune::test {

inline QStackedWidget* page_stack(const QWidget* window) {
    return child<QStackedWidget>(window, QStringLiteral("pages"));
}
inline QLabel* crumb(const QWidget* window) {
    return child<QLabel>(window, QStringLiteral("crumb"));
}
inline QLabel* modem_count(const QWidget* window) {
    return child<QLabel>(child<QWidget>(window, QStringLiteral("topbar")), QStringLiteral("muted"));
}
inline QPushButton* nav_button(const QWidget* window, const QString& key) {
    return child<QPushButton>(window, QStringLiteral("nav"), "page", key);
}
inline QLabel* nav_badge(const QWidget* window, const QString& key) {
    return child<QLabel>(nav_button(window, key), QStringLiteral("navBadge"));
}
inline QPushButton* settings_button(const QWidget* window) {
    return child<QPushButton>(window, QStringLiteral("settingsButton"));
}

}  // namespace parlune::test
