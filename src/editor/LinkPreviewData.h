#pragma once

#include <QString>
#include <optional>

// The metadata of one web page, scraped for a link preview card. Held in memory only.
struct LinkPreviewData {
    QString url;                        // the address exactly as it was asked for
    std::optional<QString> title;
    std::optional<QString> description;
    std::optional<QString> imageURL;    // exactly as found in the page, not resolved
    std::optional<QString> siteName;
    QString domain;                     // host without "www.", or the whole address when it has no host

    friend bool operator==(const LinkPreviewData&, const LinkPreviewData&) = default;
};
