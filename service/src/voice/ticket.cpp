/*
 * Builds the room names and the signed tickets that let a user join a voice room. signTicket turns
 * the flags of a grant into a list of publish sources, wraps it in timed claims and signs the
 * result with HMAC-SHA256.
 */
#include "voice/ticket.h"

#include <nlohmann/json.hpp>

#include "core/crypto.h"

namespace vesmoro::voice {

// The prefixes keep a channel and a conversation with the same id in different rooms.
std::string channelRoom(const std::string& channelId) { return "channel-" + channelId; }
std::string conversationRoom(const std::string& conversationId) { return "conversation-" + conversationId; }

std::string signTicket(const Grant& g, const std::string& apiKey, const std::string& apiSecret) {
  auto sources = nlohmann::json::array();
  if (g.microphone) sources.push_back("microphone");
  if (g.camera) sources.push_back("camera");
  if (g.screenShare) {
    sources.push_back("screen_share");
    sources.push_back("screen_share_audio");
  }
  nlohmann::json video{{"room", g.room},
                       {"roomJoin", true},
                       {"canPublish", !sources.empty()},
                       {"canSubscribe", true},
                       {"canPublishData", true}};
  // An empty source list would read as "every source" to the media server, so
  // a holder who may publish nothing gets canPublish false and no list.
  if (!sources.empty()) video["canPublishSources"] = sources;
  // With nowSeconds 1000 and the default lifetime of 21600 seconds, exp is 22600.
  nlohmann::json claims{{"iss", apiKey},         {"sub", g.identity},
                        {"name", g.name},        {"nbf", g.nowSeconds},
                        {"exp", g.nowSeconds + g.ttlSeconds}, {"video", video}};
  static const std::string header = crypto::base64UrlEncode(R"({"alg":"HS256","typ":"JWT"})");
  const auto signingInput = header + "." + crypto::base64UrlEncode(claims.dump());
  // The HMAC covers the encoded header and claims with the dot between them, so exactly that text
  // must be sent.
  return signingInput + "." + crypto::base64UrlEncode(crypto::hmacSha256(apiSecret, signingInput));
}

}  // namespace vesmoro::voice
