#pragma once
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace vesmoro::media::rtc {

/// Where a request to the signalling port goes.
enum class Route { Health, Signal, Validate, NewPathProbe, NotFound };

struct Target {
  Route route = Route::NotFound;
  std::optional<std::string> pinnedRoom;  // from /rooms/<name>/rtc
  std::map<std::string, std::string> query;
};

/// Reads "/rtc?access_token=…", "/rtc/validate?…", "/rooms/<name>/rtc…" and the
/// single-connection "/rtc/v1…" that we answer with 404 so the client falls back.
Target parseTarget(std::string_view target);

std::string urlDecode(std::string_view text);

}  // namespace vesmoro::media::rtc
