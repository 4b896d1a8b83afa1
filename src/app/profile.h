#pragma once

#include <QString>

namespace lumora {

// The user's profile, where the recent-file list and the progress window's
// position are kept: QSettings("Local AppWizard-Generated Applications", "Lumora").
inline const QString kProfileOrganization =
    QStringLiteral("Local AppWizard-Generated Applications");
inline const QString kProfileApplication = QStringLiteral("Lumora");

}  // namespace lumora
