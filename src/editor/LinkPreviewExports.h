#pragma once

#include "editor/LinkPreviewService.h"

#include <QtGlobal>

// What the network library offers to the page editor, looked up by name when it is loaded: the
// requests of the one link preview service.
extern "C" {
Q_DECL_EXPORT void tavixNetworkFetchLinkPreview(const QString& address, LinkPreviewService::PreviewCompletion completion);
Q_DECL_EXPORT void tavixNetworkLoadLinkThumbnail(const QString& address, LinkPreviewService::ThumbnailCompletion completion);
}
