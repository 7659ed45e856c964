/*
 * Turns the JSON body of an upload-session request into the struct that the object storage takes,
 * and mounts the two storage endpoints. The route handlers only forward to s.storage; they hold s
 * by reference, so the services must outlive the router.
 */
#include "storage/routes.h"

#include "http/json_fields.h"

namespace vesmoro::storage {

Result<UploadSessionRequest> readUploadSessionBody(const http::Request& request, UploadKind kind,
                                                   std::optional<std::string> targetId,
                                                   std::optional<std::string> errorCode) {
  const std::string code = errorCode.value_or("storage.upload_invalid");
  VES_TRY(auto body, request.jsonObject());
  VES_TRY(auto fileName, http::requireString(body, "fileName", code, false));
  VES_TRY(auto contentType, http::optionalString(body, "contentType", code));
  auto size = body.find("size");
  // A missing size, 5.0 and "5" are all refused here, since only a JSON integer passes. The range
  // is not looked at in this function.
  if (size == body.end() || !size->is_number_integer())
    return ApiError::badRequest(code, "The size must be a whole number of bytes.").with("field", "size");
  UploadSessionRequest r;
  r.kind = kind;
  r.ownerUserId = request.userId();
  r.targetId = std::move(targetId);
  r.fileName = fileName;
  // An absent and an empty content type both become the generic binary type.
  r.contentType = contentType && !contentType->empty() ? *contentType : "application/octet-stream";
  r.size = size->get<std::int64_t>();
  r.errorCode = std::move(errorCode);
  return r;
}

void registerStorageRoutes(http::Router& router, app::Services& s) {
  // The upload is authorised by the signed policy fields, not by a bearer token.
  router.post("/storage/upload", [&s](http::Request& r) { return s.storage.receiveUpload(r); },
              {http::Access::Public});
  router.get("/storage/objects/{kind}/{id:uuid}", [&s](http::Request& r) { return s.storage.serve(r); },
             {http::Access::Public});
}

}  // namespace vesmoro::storage
