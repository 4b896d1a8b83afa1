#pragma once

#include <functional>

namespace lumora {

class CGLThreadView;

// Creates the program's QApplication on first use (tests run on the UI thread).
void EnsureApplication();

// Pumps the UI thread's events until `done` holds or the time is up; the result
// of the last check.
bool PumpUntil(const std::function<bool()>& done, int timeoutMs = 20000);

// Pumps the UI thread's events until the view is idle: no paint pending, every
// request posted to its rendering thread handled, and the reports the thread
// sent back delivered. False when that did not happen in time.
bool WaitUntilIdle(const CGLThreadView& view, int timeoutMs = 20000);

}  // namespace lumora
