#pragma once

#include "app/Records.h"
#include "platform/AttributedText.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

// The derived views of a page's content bytes: empty, keyed archive, RTF or UTF-8 text, tried in
// that order.
namespace PageContent {

// Never fails; unreadable content is empty text.
AttributedText attributedContent(const QByteArray& content);
inline AttributedText attributedContent(const Page& page) { return attributedContent(page.content); }

// The page's plain text for the agent: list markers spelt out, tabs and runs of spaces reduced,
// symbols, emoji, attachments and control characters dropped, trimmed.
QString contextText(const QByteArray& content);
inline QString contextText(const Page& page) { return contextText(page.content); }

// True when the page has no text the agent could read (only pictures, symbols or white space).
bool isEmpty(const QByteArray& content);
inline bool isEmpty(const Page& page) { return isEmpty(page.content); }

// Writes each picture as a new PNG file in the private images folder and returns the absolute
// paths in text order. A picture that could not be converted or written is left out.
QStringList exportImages(const QByteArray& content);
inline QStringList exportImages(const Page& page) { return exportImages(page.content); }

// The private per-user folder the pictures go to (not created here).
QString imagesFolderPath();

} // namespace PageContent
