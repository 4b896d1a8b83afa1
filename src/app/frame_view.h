#pragma once

#include <QString>

class QWidget;

namespace lumora {

// The state of a command for menus and toolbars.
struct CommandState {
  bool enabled = false;
  bool checked = false;
};

// What the main frame needs of the view in a child frame: its widget and title,
// the commands routed to the active view (the Images and Model menus, the
// PhotoView toolbar, printing), and letting go of the project when the frame
// closes.
class FrameView {
 public:
  virtual ~FrameView() = default;

  // The widget the frame shows; the frame owns it.
  virtual QWidget* Widget() = 0;
  virtual QString Title() const = 0;

  // Whether this view has a handler for the command; commands without one are
  // disabled while the view is active.
  virtual bool Handles(int /*id*/) const { return false; }
  virtual void OnCommand(int /*id*/) {}
  virtual CommandState QueryCommand(int /*id*/) const { return {true, false}; }

  // The frame is shown for the first time (the frame's initial update).
  virtual void OnInitialUpdate() {}
  // The frame closes: unregister from the document now, since the widget itself
  // is destroyed only later.
  virtual void Detach() = 0;
};

}  // namespace lumora
