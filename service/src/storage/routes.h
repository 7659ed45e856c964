#pragma once
#include "app/services.h"
#include "http/router.h"

namespace vesmoro::storage {

/// Reads {fileName, contentType, size} of an upload-session request body.
Result<UploadSessionRequest> readUploadSessionBody(const http::Request& request, UploadKind kind,
                                                   std::optional<std::string> targetId,
                                                   std::optional<std::string> errorCode = std::nullopt);

/// POST /storage/upload and GET /storage/objects/{kind}/{id}.
void registerStorageRoutes(http::Router& router, app::Services& services);

}  // namespace vesmoro::storage
