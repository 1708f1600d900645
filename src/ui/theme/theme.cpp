/*
 * Looks up theme colours, resolves asset paths and registers the fonts. The image and font paths
 * go through resource_path to resource_root, which takes g_root or, when that is empty, the
 * program's folder. g_root is the one changeable value, guarded by a mutex. A root set after
 * load_fonts has run doesn't reload the fonts.
 */
#include "ui/theme/theme.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QFont>
#include <QFontDatabase>
#include <QStringList>
#include <algorithm>
#include <mutex>

namespace parlune::ui::theme {

namespace {
#ifdef Q_OS_WIN
constexpr Qt::CaseSensitivity kNameCase = Qt::CaseInsensitive;
#else
constexpr Qt::CaseSensitivity kNameCase = Qt::CaseSensitive;
#endif

std::mutex g_root_mutex;
QString g_root;  // empty: the program's folder
}  // namespace

QString operator_color(const QString& name) {
    for (const auto& entry : OPERATOR_COLORS)
        if (name == entry.name)
            return entry.color;
    return QString();
}

bool is_known_status(const QString& status) {
    return std::any_of(STATUS_COLORS.begin(), STATUS_COLORS.end(),
                       [&](const StatusColor& c) { return status == c.status; });
}

QString resource_root() {
    {
        // The lock covers just the copy of g_root; the file-system calls below run without it.
        std::lock_guard lock(g_root_mutex);
        if (!g_root.isEmpty())
            return g_root;
    }
    const QString dir = QCoreApplication::applicationDirPath();
    // Follows links to the real folder. The result is empty when the folder can't be resolved, and
    // the plain path then serves.
    const QString canonical = QFileInfo(dir).canonicalFilePath();
    return canonical.isEmpty() ? dir : canonical;
}

void set_resource_root(const QString& root) {
    // Made absolute at once, so a later change of the working directory doesn't move the assets.
    const QString absolute = root.isEmpty() ? QString() : QFileInfo(root).absoluteFilePath();
    std::lock_guard lock(g_root_mutex);
    g_root = absolute;
}

QString resource_path(const QString& relative) {
    return QDir::cleanPath(resource_root() + QLatin1Char('/') + QDir::fromNativeSeparators(relative));
}

QString check_image() {
    return QDir::fromNativeSeparators(resource_path(QStringLiteral("assets/check.png")));
}

QString arrow_image(bool up) {
    return QDir::fromNativeSeparators(
        resource_path(up ? QStringLiteral("assets/arrow-up.png") : QStringLiteral("assets/arrow-down.png")));
}

void load_fonts(FontFiles which, bool rtl) {
    // The files of each family start with its name without spaces.
    const QString first = rtl ? QStringLiteral("Tajawal") : QStringLiteral("PlusJakartaSans");
    const auto wanted = [&](const QString& name) {
        if (which == FontFiles::All)
            return true;
        // Compares two yes/no answers. With rtl false, "Tajawal-Bold.ttf" gives false, which
        // matches OtherFamily, so the second step takes it. With the same rtl, the two steps
        // together take each file once.
        return name.startsWith(first, kNameCase) == (which == FontFiles::InterfaceFamily);
    };
    const QFileInfo folder(resource_path(QStringLiteral("assets/fonts")));
    if (folder.isDir()) {
        QDir dir(folder.absoluteFilePath());
        QStringList files;
        const auto entries = dir.entryInfoList({QStringLiteral("*.ttf")}, QDir::Files | QDir::Hidden);
        for (const QFileInfo& f : entries)
            // Only the ".ttf" ending counts, compared as the system compares file names.
            if (f.fileName().endsWith(QLatin1String(".ttf"), kNameCase) && wanted(f.fileName()))
                files << f.absoluteFilePath();
        std::sort(files.begin(), files.end());
        for (const QString& path : files)
            QFontDatabase::addApplicationFont(path);
    }
    QFont font{QString(FONT_FAMILY)};
    QStringList families;
    for (const auto& family : FALLBACK_FAMILIES)
        families << family;
    // Set even when no file was found; Qt then looks for these families, in this order, among the
    // installed fonts.
    font.setFamilies(families);
    font.setPixelSize(FONT_PIXEL_SIZE);
    QApplication::setFont(font);
}

}  // namespace parlune::ui::theme
