#pragma once

#include "app/Records.h"

#include <QByteArray>
#include <QList>

class Preferences;

// Reads `bytes` in the older stored form (each page's content as plain text), turns every page's
// text into rich text in the body style and stores the converted list under "projects". Returns
// an empty list, writing nothing, when the bytes are not in the older form either.
QList<Project> migrateLegacyProjects(const QByteArray& bytes, Preferences& preferences);

// The steps of that conversion, for a caller that has already read the older form.
QList<Project> convertLegacyProjects(const QList<LegacyProject>& legacyProjects);
void storeConvertedProjects(const QList<Project>& projects, Preferences& preferences);

// One older page's plain text as an RTF document in the body style.
QByteArray legacyContentToRtf(const QString& text);
