/*
 * Holds the product's fixed names and addresses; kContentOrigin and kEntryUrl spell out
 * kContentScheme again, so the three must change together.
 */
#pragma once

namespace vesmoro::app {

inline constexpr const char* kProductName = "Vesmoro";
inline constexpr const char* kVersion = "0.1.8";
inline constexpr const char* kIdentifier = "com.zelq.vesmoro.beta";
inline constexpr const char* kMainWindowLabel = "main";
inline constexpr const char* kContentScheme = "vesmoro-app";
inline constexpr const char* kContentOrigin = "vesmoro-app://app";
inline constexpr const char* kEntryUrl = "vesmoro-app://app/index.html";

}  // namespace vesmoro::app
