#pragma once
// The one source of the interface's look: palette, operator and status colours, fonts, asset paths.
// Colours are style-sheet colour texts ("#rrggbb" or "rgba(r,g,b,a)"); the "#" form also goes to QColor.
#include <QLatin1String>
#include <QString>
#include <array>

namespace parlune::ui::theme {

// Palette.
inline constexpr QLatin1String BG{"#ffffff"};
inline constexpr QLatin1String SURF{"#f6f6f6"};
inline constexpr QLatin1String TEXT{"#000000"};
inline constexpr QLatin1String MUTED{"#6b6b6b"};
inline constexpr QLatin1String LINE{"#e8e8e8"};
inline constexpr QLatin1String INPUT_BD{"#8f8f8f"};
inline constexpr QLatin1String BTN{"#000000"};  // same value as TEXT, another role
inline constexpr QLatin1String BTN_HOVER{"#2b2b2b"};
inline constexpr QLatin1String ACC{"#06c167"};
inline constexpr QLatin1String OK{"#047a40"};
inline constexpr QLatin1String ERR{"#e11900"};
inline constexpr QLatin1String WARN{"#8a5a00"};
inline constexpr QLatin1String WARN_BG{"#fff3cd"};
inline constexpr QLatin1String ERR_BG{"#fbe5e2"};
inline constexpr QLatin1String AMBER{"#c29100"};
inline constexpr QLatin1String INFO{"#2f6fed"};
inline constexpr QLatin1String GREY{"#4b5563"};

// Colours outside the palette, each for its one role.
inline constexpr QLatin1String WHITE{"#ffffff"};     // text on a dark or coloured fill
inline constexpr QLatin1String GO{"#16a34a"};        // a successful top-up: its badge, the confirm button
inline constexpr QLatin1String GO_HOVER{"#15803d"};  // the confirm button under the pointer
inline constexpr QLatin1String UNKNOWN_STATE{"#94a3b8"};  // the dot of a modem state the fleet cannot place

struct OperatorColor {
    QLatin1String name;  // spelled as the operator names are everywhere
    QLatin1String color;
};
inline constexpr std::array<OperatorColor, 3> OPERATOR_COLORS{{
    {QLatin1String("Djezzy"), QLatin1String("#7F00FF")},
    {QLatin1String("Mobilis"), QLatin1String("#16a34a")},
    {QLatin1String("Ooredoo"), QLatin1String("#e11d48")},
}};

// Colour of an operator spelled exactly as in OPERATOR_COLORS; empty for any other name.
QString operator_color(const QString& name);

// Status pills, in the order of their style rules.
struct StatusColor {
    QLatin1String status;
    QLatin1String text;
    QLatin1String tint;
};
inline constexpr std::array<StatusColor, 9> STATUS_COLORS{{
    {QLatin1String("success"), ACC, QLatin1String("rgba(6,193,103,34)")},
    {QLatin1String("online"), ACC, QLatin1String("rgba(6,193,103,34)")},
    {QLatin1String("failed"), ERR, QLatin1String("rgba(225,25,0,34)")},
    {QLatin1String("offline"), ERR, QLatin1String("rgba(225,25,0,34)")},
    {QLatin1String("review"), AMBER, QLatin1String("rgba(194,145,0,34)")},
    {QLatin1String("warning"), AMBER, QLatin1String("rgba(194,145,0,34)")},
    {QLatin1String("pending_sms"), INFO, QLatin1String("rgba(47,111,237,31)")},
    {QLatin1String("processing"), INFO, QLatin1String("rgba(47,111,237,31)")},
    {QLatin1String("none"), GREY, QLatin1String("rgba(107,114,128,38)")},
}};

bool is_known_status(const QString& status);

// Fonts.
inline constexpr QLatin1String FONT_FAMILY{"Plus Jakarta Sans"};
inline constexpr std::array<QLatin1String, 3> FALLBACK_FAMILIES{FONT_FAMILY, QLatin1String("Tajawal"),
                                                                QLatin1String("Segoe UI")};
inline constexpr int FONT_PIXEL_SIZE = 14;

// Assets are looked up under the resource root: the folder of the running program (CMake copies
// assets/ beside every executable), or the folder given to set_resource_root.
// Needs the application object unless a root was set. Any thread.
QString resource_root();
// Overrides the root (tests); an empty text goes back to the program's folder.
void set_resource_root(const QString& root);
// Root joined with a relative path ("/" separates); nothing is checked.
QString resource_path(const QString& relative);

// resource_path("assets/check.png") with "/" separators, as a style-sheet url() wants it.
QString check_image();
// The same for the chevrons of the number fields' step buttons and of a list's opening button:
// "assets/arrow-up.png" when `up`, else "assets/arrow-down.png".
QString arrow_image(bool up);

// Which files load_fonts registers: every one, or in two steps for a start-up, the family the interface
// reads in first (Tajawal right to left, else Plus Jakarta Sans) and the other one after the first paint.
enum class FontFiles { All, InterfaceFamily, OtherFamily };

// Registers the "*.ttf" files directly in assets/fonts that `files` names (sorted by path; unreadable files
// skipped) and sets the application font: FALLBACK_FAMILIES at FONT_PIXEL_SIZE pixels. Interface thread,
// after the application object exists; nothing is reported.
void load_fonts(FontFiles files = FontFiles::All, bool rtl = false);

}  // namespace parlune::ui::theme
