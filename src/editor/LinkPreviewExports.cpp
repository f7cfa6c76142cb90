/*
 * Forwards both requests to the single shared LinkPreviewService, so every caller shares its
 * network manager and cache.
 */
#include "editor/LinkPreviewExports.h"

void tavixNetworkFetchLinkPreview(const QString& address, LinkPreviewService::PreviewCompletion completion)
{
    LinkPreviewService::shared().fetchPreview(address, std::move(completion));
}

void tavixNetworkLoadLinkThumbnail(const QString& address, LinkPreviewService::ThumbnailCompletion completion)
{
    LinkPreviewService::shared().loadThumbnail(address, std::move(completion));
}
