#pragma once
// The chat domain's refusals, in one place so every handler answers alike.
#include <string>

#include "core/result.h"

namespace vesmoro::chat::errors {

inline ApiError invalid(std::string message = "The request is not valid.") {
  return ApiError::badRequest("common.request_invalid", std::move(message));
}
inline ApiError messagesInvalid(std::string message = "The request is not valid.") {
  return ApiError::badRequest("messages.request_invalid", std::move(message));
}
/// Servers the user does not belong to look exactly like servers that do not exist.
inline ApiError serverNotFound() {
  return ApiError::notFound("moderation.server_not_found", "The server was not found.");
}
inline ApiError notFound(std::string what = "The item was not found.") {
  return ApiError::notFound("common.not_found", std::move(what));
}
inline ApiError memberNotFound() {
  return ApiError::notFound("moderation.member_not_found", "The member was not found.");
}
inline ApiError messageNotFound() {
  return ApiError::notFound("messages.message_not_found", "The message was not found.");
}
/// A right the user lacks in a server.
inline ApiError forbidden(std::string message = "You do not have permission to do this.") {
  return ApiError::forbidden("common.forbidden", std::move(message));
}
/// A right the user lacks on messages.
inline ApiError messageForbidden(std::string message = "You do not have permission to do this.") {
  return ApiError::forbidden("messages.operation_forbidden", std::move(message));
}

}  // namespace vesmoro::chat::errors
