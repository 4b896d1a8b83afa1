#pragma once

namespace lumora {

// Creates the test program's QGuiApplication on first use: the display when
// there is one, the offscreen platform otherwise (painting needs no window).
void EnsureGuiApplication();

}  // namespace lumora
