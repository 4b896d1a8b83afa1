#pragma once

#include <QDialog>

#include "contours/snake_settings.h"

class QCheckBox;
class QDoubleSpinBox;
class QRadioButton;
class QSpinBox;

namespace lumora {

// "Snake Settings": how Space moves a contour onto the edges. Samples per segment,
// half range (pixels to either side), threshold, the search (nearest peak or
// strongest edge) and snapping of the normals. Object names of the parts:
// "samples", "halfRange", "threshold", "nearestPeak", "strongestEdge", "snap".
class SnakeSettingsDialog : public QDialog {
  Q_OBJECT

 public:
  explicit SnakeSettingsDialog(const SnakeSettings& settings, QWidget* parent = nullptr);

  // The settings as the dialog shows them now.
  SnakeSettings Settings() const;
  void Show(const SnakeSettings& settings);

 private:
  QSpinBox* m_samples = nullptr;
  QSpinBox* m_halfRange = nullptr;
  QDoubleSpinBox* m_threshold = nullptr;
  QRadioButton* m_nearestPeak = nullptr;
  QRadioButton* m_strongestEdge = nullptr;
  QCheckBox* m_snap = nullptr;
};

// The settings kept in the user's profile (group "Snake Settings"); the defaults
// when none are kept or the kept ones are out of range.
SnakeSettings LoadSnakeSettings();
void StoreSnakeSettings(const SnakeSettings& settings);

// Runs the dialog on the kept settings and keeps the confirmed ones. True when the
// user confirmed.
bool EditSnakeSettings(QWidget* parent);

}  // namespace lumora
