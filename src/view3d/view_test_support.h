#pragma once

#include <functional>

namespace lumora {

// Creates the program's QApplication on first use (tests run on the UI thread).
void EnsureApplication();

// Pumps the UI thread's events until `done` holds or 20 s have passed; the result
// of the last check.
bool PumpUntil(const std::function<bool()>& done);

}  // namespace lumora
