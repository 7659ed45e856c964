#pragma once
// Failures travel as values: a handler returns Result<T>, and the HTTP layer
// maps the ApiError once into a status and a {code, message, metadata} body.
#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace vesmoro {

/// A refusal that reaches the client as its status and {code, message, metadata}.
struct ApiError {
  int status = 400;
  std::string code;
  std::string message;
  nlohmann::json metadata = nlohmann::json::object();

  ApiError& with(const std::string& key, nlohmann::json value) {
    metadata[key] = std::move(value);
    return *this;
  }

  static ApiError badRequest(std::string code, std::string message = "The request is not valid.") {
    return {400, std::move(code), std::move(message)};
  }
  static ApiError unauthorized(std::string code = "auth.authentication_required",
                               std::string message = "Sign-in is required.") {
    return {401, std::move(code), std::move(message)};
  }
  static ApiError forbidden(std::string code, std::string message = "This action is not allowed.") {
    return {403, std::move(code), std::move(message)};
  }
  static ApiError notFound(std::string code = "common.not_found", std::string message = "Not found.") {
    return {404, std::move(code), std::move(message)};
  }
  static ApiError conflict(std::string code, std::string message) {
    return {409, std::move(code), std::move(message)};
  }
  static ApiError tooLarge(std::string code = "common.payload_too_large",
                           std::string message = "The request is too large.") {
    return {413, std::move(code), std::move(message)};
  }
  /// 429 with the retryAfterSeconds value the client's texts expect.
  static ApiError rateLimited(std::string code, long long retryAfterSeconds,
                              std::string message = "Too many requests.") {
    ApiError e{429, std::move(code), std::move(message)};
    e.with("retryAfterSeconds", retryAfterSeconds);
    return e;
  }
};

/// Either a value or an ApiError.
template <class T>
class [[nodiscard]] Result {
 public:
  Result(T value) : v_(std::in_place_index<0>, std::move(value)) {}
  Result(ApiError error) : v_(std::in_place_index<1>, std::move(error)) {}

  bool ok() const { return v_.index() == 0; }
  explicit operator bool() const { return ok(); }
  T& value() & { return std::get<0>(v_); }
  const T& value() const& { return std::get<0>(v_); }
  T&& value() && { return std::get<0>(std::move(v_)); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  const ApiError& error() const { return std::get<1>(v_); }

 private:
  std::variant<T, ApiError> v_;
};

template <>
class [[nodiscard]] Result<void> {
 public:
  Result() = default;
  Result(ApiError error) : error_(std::move(error)) {}
  bool ok() const { return !error_; }
  explicit operator bool() const { return ok(); }
  const ApiError& error() const { return *error_; }

 private:
  std::optional<ApiError> error_;
};

using Status = Result<void>;

#define VES_CONCAT_INNER(a, b) a##b
#define VES_CONCAT(a, b) VES_CONCAT_INNER(a, b)
/// VES_TRY(auto x, expr): returns the error of expr, else moves its value into x.
#define VES_TRY(decl, expr)                                        \
  auto VES_CONCAT(ves_try_, __LINE__) = (expr);                    \
  if (!VES_CONCAT(ves_try_, __LINE__)) return VES_CONCAT(ves_try_, __LINE__).error(); \
  decl = std::move(VES_CONCAT(ves_try_, __LINE__)).value()
/// VES_CHECK(expr): returns the error of a Result<void> (or any Result).
#define VES_CHECK(expr)                                            \
  do {                                                             \
    auto ves_check_ = (expr);                                      \
    if (!ves_check_) return ves_check_.error();                    \
  } while (false)

}  // namespace vesmoro
