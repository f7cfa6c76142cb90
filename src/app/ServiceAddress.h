#pragma once

#include <QString>
#include <QUrl>

// The address of `path` (e.g. "/ping") under a service's base address, as given at build time.
// Invalid for an empty base, or one that is not http or https.
QUrl serviceAddress(const QString& baseAddress, const QString& path);
