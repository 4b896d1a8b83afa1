/*
 * Reads the keyboard's lock indicators through Xkb named indicators on Qt's X11 display. With no
 * application or no X11 display, every field stays false, including known. known reflects only
 * whether the Caps Lock lookup succeeded.
 */
#include "app/lock_keys.h"

#include <QGuiApplication>

// Xlib after Qt: its macros (KeyPress, None, Bool) would clash with Qt's names.
#include <X11/XKBlib.h>
#include <X11/Xlib.h>

namespace lumora {

LockKeys QueryLockKeys() {
  LockKeys keys;
  // The native interface is null when Qt is not running on X11.
  auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  Display* display = x11 ? x11->display() : nullptr;
  if (!display) return keys;
  auto indicator = [display](const char* name, bool& on) {
    Bool state = False;
    // The True argument means an existing atom only; no new atom is created. The result is None if
    // the server lacks that name.
    const Atom atom = XInternAtom(display, name, True);
    if (atom == None) return false;
    if (!XkbGetNamedIndicator(display, atom, nullptr, &state, nullptr, nullptr)) return false;
    on = state == True;
    return true;
  };
  keys.known = indicator("Caps Lock", keys.caps);
  // A failed lookup leaves that key false.
  indicator("Num Lock", keys.num);
  indicator("Scroll Lock", keys.scroll);
  return keys;
}

}  // namespace lumora
