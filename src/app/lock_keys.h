#pragma once

namespace lumora {

// The state of the three lock keys for the status bar's CAP, NUM and SCRL panes.
struct LockKeys {
  bool known = false;  // false where the window system does not tell
  bool caps = false;
  bool num = false;
  bool scroll = false;
};

// Asks the window system (X11) for the keyboard's lock indicators.
LockKeys QueryLockKeys();

}  // namespace lumora
