#pragma once

#include <QUrl>

// Only web and mail addresses are handed to the desktop to open: a link in a page, in the terminal's
// output or in the help must never start a local file or another program.
inline bool isOpenableLink(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.isRelative()
        && (scheme == QLatin1String("http") || scheme == QLatin1String("https") || scheme == QLatin1String("mailto"));
}
