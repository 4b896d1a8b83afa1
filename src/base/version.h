#pragma once

namespace lumora {

// The program's version as the About box, `lumora --version` and the installed
// package show it. The build reads it from here for the package version.
inline constexpr char kVersionLabel[] = "0.3.1.0b";

}  // namespace lumora
