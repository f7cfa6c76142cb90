#pragma once

#include "app/ConsoleLine.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <future>
#include <optional>

// Registers the application's own font files for this process, in order, writing one console line
// per font ("✅ Successfully registered font: <PostScript name>" or a "⚠️" line). A font that is not
// registered is simply not available; text asked for in it falls back to the system font.
namespace FontRegistration {

// "Lexend-Regular", "Lexend-Bold", "AtkinsonHyperlegible-Regular", "AtkinsonHyperlegible-Bold".
const QStringList& fontNames();

// `folder` holds "<name>.ttf" for each name (the embedded resources by default).
void registerFonts(const ConsoleSink& console, const QString& folder = QStringLiteral(":/fonts"));

// The same on a thread of its own, so that the start can go on meanwhile: the console lines come
// back in order, for the caller to write once it waits for the fonts, before it makes any view
// that shows text. When `applicationMade` is given, the thread may start before the application
// object exists: it reads what it can and registers the fonts once `applicationMade` is ready.
std::future<QStringList> registerFontsAside(
    const QString& folder = QStringLiteral(":/fonts"), std::shared_future<void> applicationMade = {});

// The PostScript name recorded in a font file's naming table, when it has one.
std::optional<QString> postScriptName(const QByteArray& fontFile);

} // namespace FontRegistration
