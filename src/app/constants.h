#pragma once
// The program's name and version.

namespace parlune::app {

inline constexpr const char* kVersion = "1.2.2";
inline constexpr const char* APP_NAME = "Tavrik Desktop";

}  // namespace parlune::app
