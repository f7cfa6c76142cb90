#pragma once

#include "editor/LinkPreviewData.h"

#include <QHash>
#include <QImage>
#include <QObject>
#include <QSize>
#include <QString>
#include <functional>
#include <optional>

class QNetworkAccessManager;
class QNetworkRequest;

// Downloads a web page, scrapes its title, description, thumbnail address and site name, and keeps
// the result in memory for the rest of the run; also downloads thumbnail images. Every completion
// runs exactly once, on the main thread (a service destroyed before a download ends drops it).
class LinkPreviewService : public QObject {
    Q_OBJECT
public:
    struct Options {
        int idleTimeoutMs = 10'000;  // no data for this long ends a download
        int totalTimeoutMs = 15'000; // no download lasts longer
    };

    // Pages are parsed up to this size (the rest is dropped); larger images are refused.
    static constexpr qint64 maxPageBytes = 2 * 1024 * 1024;
    static constexpr qint64 maxImageBytes = 10 * 1024 * 1024;
    // Decoded thumbnails may not need more memory than this.
    static constexpr int maxDecodedImageMiB = 64;
    // Larger thumbnails are decoded scaled down to just fill this many pixels: the card's
    // 400 x 160-point picture at twice the pixel density.
    static constexpr QSize thumbnailDecodeSize { 800, 320 };

    static constexpr const char* userAgent = "Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/537.36";

    using PreviewCompletion = std::function<void(std::optional<LinkPreviewData>)>;
    using ThumbnailCompletion = std::function<void(std::optional<QImage>)>;

    explicit LinkPreviewService(QObject* parent = nullptr);
    LinkPreviewService(Options options, QObject* parent = nullptr);
    ~LinkPreviewService() override;

    // The application's one instance, made on first use and owned by the application object.
    static LinkPreviewService& shared();

    // Completes before returning on a cache hit or an address that makes no URL; later otherwise.
    void fetchPreview(const QString& address, PreviewCompletion completion);
    // Only http and https images are fetched; anything else completes at once with nothing.
    void loadThumbnail(const QString& address, ThumbnailCompletion completion);

    static LinkPreviewData parseHTML(const QString& html, const QString& address);

    // Exposed for tests.
    static QString normalizedAddress(const QString& address);
    static QString decodeHTMLEntities(const QString& text);

private:
    struct Body {
        QByteArray bytes;
        bool cut = false; // the download was stopped at the size cap
    };
    using DownloadCompletion = std::function<void(std::optional<Body>)>;

    void download(QNetworkRequest request, qint64 cap, bool keepPrefix, DownloadCompletion completion);

    Options m_options;
    QNetworkAccessManager* m_network;
    QHash<QString, LinkPreviewData> m_cache;
};
