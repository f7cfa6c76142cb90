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

// Telling the two forms apart. A current page holds what this program writes (nothing, a keyed
// archive or an RTF document), an older page any text; the whole document is in one form.
//
// The current reading of a document that also reads in the older form is the older form when a
// page holds bytes of neither kind: "Milk", "TODO" and many other words are valid Base64, of
// bytes that are no page.
bool readsAsOlderForm(const QList<Project>& currentReading);
// The older reading of a document that did not read in the current form is a damaged current
// document when a page's text is the Base64 of an archive or an RTF document, which no one types.
bool holdsCurrentFormContent(const QList<LegacyProject>& olderReading);
