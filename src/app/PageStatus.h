#pragma once

#include <QString>
#include <QStringView>

#include <optional>

// Whether a page's text was sent into its project's terminal.
enum class PageStatus {
    notShared,   // never sent
    shared,      // sent and not lost since
    contextLost, // was shared, then the terminal session that held it ended or was cleared
};

// "notShared", "shared" or "contextLost".
QString rawValue(PageStatus status);
// Exactly one of the three raw values, case-sensitive; anything else is no status.
std::optional<PageStatus> pageStatusFromRawValue(QStringView text);
