#pragma once

#include "app/Records.h"
#include "platform/AttributedText.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

// The derived views of a page's content bytes: empty, keyed archive, RTF or UTF-8 text, tried in
// that order.
namespace PageContent {

enum class Form { empty, keyedArchive, rtf, plainText, unreadable };

struct Reading {
    Form form = Form::empty;
    AttributedText text; // empty for empty and unreadable content; plain text in the body style
};

// The content read in the first form that fits. The editor shows and PageContent derives from
// this one reading, so both agree on every byte string.
Reading read(const QByteArray& content);
// The form alone; cheap for bytes that carry no mark of an archive or an RTF document.
Form form(const QByteArray& content);
// True when the bytes begin like a keyed archive or an RTF document, whether or not they read.
bool looksEncoded(const QByteArray& content);
// The same for a page's content, decoding only its first bytes.
bool looksEncoded(const PageContentBytes& content);

// Never fails; unreadable content is empty text.
AttributedText attributedContent(const QByteArray& content);
inline AttributedText attributedContent(const Page& page) { return attributedContent(page.content); }

// The page's plain text for the agent: list markers spelt out, tabs and runs of spaces reduced,
// symbols, emoji, attachments and control characters dropped, trimmed.
QString contextText(const QByteArray& content);
inline QString contextText(const Page& page) { return contextText(page.content); }

// True when the page has no text the agent could read (only pictures, symbols or white space).
bool isEmpty(const QByteArray& content);
// Whether a page with this text would give the agent anything to read; stops at the first such
// character, so it can be asked piece by piece of a long text.
bool hasReadableText(QStringView text);
inline bool isEmpty(const Page& page) { return isEmpty(page.content); }

struct ImageExport {
    QStringList paths;   // the files written, in text order
    int notWritten = 0;  // pictures whose file could not be written (not listed)
    QString folder;
};

// Writes each picture as a new PNG file in the private images folder and returns the absolute
// paths in text order. A picture that could not be converted is passed over; one whose file could
// not be written is left out and counted.
ImageExport exportImagesReporting(const QByteArray& content);
inline QStringList exportImages(const QByteArray& content) { return exportImagesReporting(content).paths; }
inline QStringList exportImages(const Page& page) { return exportImages(page.content); }

// The private per-user folder the pictures go to (not created here): "tavix-images" in the
// runtime folder, else in the user's cache folder, where no other user can make it first.
QString imagesFolderPath();

} // namespace PageContent
