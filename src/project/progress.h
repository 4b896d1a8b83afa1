#pragma once

#include <string>

namespace lumora {

// What a long operation on the user-interface thread needs of a progress window:
// a status line, a range and position, a chance to keep the interface alive, and
// the user's cancel. The desktop shell implements it with its progress window;
// tests implement it with a recorder that cancels on cue.
class ProgressReporter {
 public:
  virtual ~ProgressReporter() = default;
  virtual void SetStatus(const std::string& text) = 0;
  virtual void SetRange(int lower, int upper, int step) = 0;
  // Returns the previous position.
  virtual int SetPos(int position) = 0;
  // Dispatches pending interface events; with allowEscape, Escape cancels.
  virtual void PumpMessages(bool allowEscape) = 0;
  virtual bool Cancelled() const = 0;
};

}  // namespace lumora
