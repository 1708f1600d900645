#pragma once
// The program's name and version, and who publishes it (read by the Windows build for the program's
// version information and the installer).

namespace parlune::app {

inline constexpr const char* kVersion = "1.2.2";
inline constexpr const char* APP_NAME = "Tavrik Desktop";
inline constexpr const char* PUBLISHER = "Tavrik";
inline constexpr const char* COPYRIGHT = "Copyright \u00a9 2026 Tavrik";

}  // namespace parlune::app
