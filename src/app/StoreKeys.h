#pragma once

#include <QString>

// The preferences keys Tavix keeps.
namespace StoreKeys {
inline const QString projects = QStringLiteral("projects");
inline const QString currentProjectID = QStringLiteral("currentProjectID");
inline const QString deviceId = QStringLiteral("tavixDeviceId");
// A stored project list that could not be read, or that a conversion replaced, is kept under
// this prefix followed by the UTC time of the backup.
inline const QString projectsBackupPrefix = QStringLiteral("projectsBackup/");
// The stored bytes of a page that read in no form, kept before an edit replaces them; the same
// form of key.
inline const QString pageBackupPrefix = QStringLiteral("pageBackup/");
} // namespace StoreKeys
