/*
 * Shows, reads and keeps the snake settings. The dialog's constructor builds one widget per field
 * and fills them through Show, and Settings reads them back. LoadSnakeSettings and
 * StoreSnakeSettings map the same fields to keys under "Snake Settings/" in the QSettings profile.
 * EditSnakeSettings ties them together: it loads, runs the dialog modally and stores the values
 * only when the user accepts.
 */
#include "app/snake_settings_dialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QRadioButton>
#include <QSettings>
#include <QSpinBox>
#include <QVBoxLayout>

#include "app/modal.h"
#include "app/profile.h"

namespace lumora {

namespace {

// The trailing slash makes kGroup plus a key name a key inside the "Snake Settings" group.
const QString kGroup = QStringLiteral("Snake Settings/");

}  // namespace

SnakeSettingsDialog::SnakeSettingsDialog(const SnakeSettings& settings, QWidget* parent)
    : QDialog(parent) {
  setWindowTitle(QStringLiteral("Snake Settings"));
  auto* layout = new QVBoxLayout(this);
  auto* form = new QFormLayout;
  m_samples = new QSpinBox(this);
  m_samples->setObjectName(QStringLiteral("samples"));
  // The spin box clamps typed or set values to these limits, so the dialog only returns counts
  // within them.
  m_samples->setRange(SnakeSettings::kMinSamples, SnakeSettings::kMaxSamples);
  form->addRow(QStringLiteral("Samples per &segment:"), m_samples);
  m_halfRange = new QSpinBox(this);
  m_halfRange->setObjectName(QStringLiteral("halfRange"));
  m_halfRange->setRange(SnakeSettings::kMinHalfRange, SnakeSettings::kMaxHalfRange);
  m_halfRange->setSuffix(QStringLiteral(" px"));
  form->addRow(QStringLiteral("Search &half range:"), m_halfRange);
  m_threshold = new QDoubleSpinBox(this);
  m_threshold->setObjectName(QStringLiteral("threshold"));
  m_threshold->setRange(0.0, SnakeSettings::kMaxThreshold);
  // With one decimal the box rounds what setValue gives it, so Settings can return a threshold
  // that differs slightly from the loaded one.
  m_threshold->setDecimals(1);
  form->addRow(QStringLiteral("Edge &threshold:"), m_threshold);
  layout->addLayout(form);
  // Both radio buttons share this dialog as parent and are auto-exclusive, so checking one
  // unchecks the other.
  m_nearestPeak = new QRadioButton(QStringLiteral("&Nearest peak"), this);
  m_nearestPeak->setObjectName(QStringLiteral("nearestPeak"));
  m_strongestEdge = new QRadioButton(QStringLiteral("Strongest &edge"), this);
  m_strongestEdge->setObjectName(QStringLiteral("strongestEdge"));
  layout->addWidget(m_nearestPeak);
  layout->addWidget(m_strongestEdge);
  m_snap = new QCheckBox(QStringLiteral("S&nap normals to the axes"), this);
  m_snap->setObjectName(QStringLiteral("snap"));
  layout->addWidget(m_snap);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(buttons);
  Show(settings);
}

void SnakeSettingsDialog::Show(const SnakeSettings& s) {
  m_samples->setValue(s.samplesPerSegment);
  m_halfRange->setValue(s.halfRange);
  m_threshold->setValue(s.threshold);
  m_nearestPeak->setChecked(s.search == EdgeSearch::NearestPeak);
  m_strongestEdge->setChecked(s.search == EdgeSearch::StrongestEdge);
  m_snap->setChecked(s.snap);
}

SnakeSettings SnakeSettingsDialog::Settings() const {
  SnakeSettings s;
  s.samplesPerSegment = m_samples->value();
  s.halfRange = m_halfRange->value();
  s.threshold = m_threshold->value();
  // Any state in which strongestEdge is unchecked, including neither button checked, reads as
  // NearestPeak.
  s.search = m_strongestEdge->isChecked() ? EdgeSearch::StrongestEdge : EdgeSearch::NearestPeak;
  s.snap = m_snap->isChecked();
  return s;
}

SnakeSettings LoadSnakeSettings() {
  QSettings profile(kProfileOrganization, kProfileApplication);
  const SnakeSettings defaults;
  SnakeSettings s;
  s.samplesPerSegment =
      profile.value(kGroup + QStringLiteral("SamplesPerSegment"), defaults.samplesPerSegment)
          .toInt();
  s.halfRange = profile.value(kGroup + QStringLiteral("HalfRange"), defaults.halfRange).toInt();
  s.threshold = profile.value(kGroup + QStringLiteral("Threshold"), defaults.threshold).toDouble();
  // The search is kept as a boolean, and a missing key reads as false, that is, NearestPeak.
  s.search = profile.value(kGroup + QStringLiteral("StrongestEdge"), false).toBool()
                 ? EdgeSearch::StrongestEdge
                 : EdgeSearch::NearestPeak;
  s.snap = profile.value(kGroup + QStringLiteral("Snap"), defaults.snap).toBool();
  // The check is made on the whole set, so one out-of-range value replaces every kept value with
  // its default.
  return s.IsValid() ? s : defaults;
}

void StoreSnakeSettings(const SnakeSettings& s) {
  QSettings profile(kProfileOrganization, kProfileApplication);
  profile.setValue(kGroup + QStringLiteral("SamplesPerSegment"), s.samplesPerSegment);
  profile.setValue(kGroup + QStringLiteral("HalfRange"), s.halfRange);
  profile.setValue(kGroup + QStringLiteral("Threshold"), s.threshold);
  // The same boolean form that LoadSnakeSettings reads back.
  profile.setValue(kGroup + QStringLiteral("StrongestEdge"), s.search == EdgeSearch::StrongestEdge);
  profile.setValue(kGroup + QStringLiteral("Snap"), s.snap);
}

bool EditSnakeSettings(QWidget* parent) {
  SnakeSettingsDialog dialog(LoadSnakeSettings(), parent);
  // A rejected dialog leaves the profile untouched.
  if (RunModal(dialog) != QDialog::Accepted) return false;
  StoreSnakeSettings(dialog.Settings());
  return true;
}

}  // namespace lumora
