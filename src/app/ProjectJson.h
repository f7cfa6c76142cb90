#pragma once

#include "app/Records.h"

#include <QByteArray>
#include <QList>
#include <QStringView>

#include <optional>

// The stored form of the project list: a JSON array of projects with their pages and terminal state.
// Reading succeeds only as a whole; one bad value makes the document unreadable.
namespace ProjectJson {

// None when a value cannot be written (a date that is not finite).
std::optional<QByteArray> encode(const QList<Project>& projects);
// The same into `out`, whose memory is reused when nobody shares it (saves of a large store then
// touch no fresh memory); false, with `out` unspecified, when a value cannot be written.
bool encodeInto(const QList<Project>& projects, QByteArray& out);
// Pages read from a document in the usual layout keep their content undecoded until it is needed.
std::optional<QList<Project>> decode(const QByteArray& json);
// The same for any layout of the JSON text, with every content decoded at once; decode() asks it
// when its quicker reading is not sure.
std::optional<QList<Project>> decodeGeneral(const QByteArray& json);
// The older form: the same document, but each page's "content" holds its plain text.
std::optional<QList<LegacyProject>> decodeLegacy(const QByteArray& json);

// Page content as stored: standard Base64 with "=" padding and no line breaks; None otherwise.
std::optional<QByteArray> contentFromBase64(const QString& text);

// "0459FE3C-…": 8-4-4-4-12 hexadecimal digits, upper case.
QString uuidText(const QUuid& uuid);
// Exactly that form, in either letter case; the all-zero UUID is valid.
std::optional<QUuid> uuidFromText(QStringView text);

} // namespace ProjectJson
