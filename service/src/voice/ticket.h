#pragma once
// Voice join tickets are access tokens of the media room's protocol: HS256
// JSON Web Tokens whose issuer is the voice API key and whose `video` grant
// names the room and what the holder may publish. The media server checks them
// with the same key pair, read from this service's secrets file.
#include <cstdint>
#include <string>

namespace vesmoro::voice {

struct Grant {
  std::string identity;  // the user id
  std::string name;      // shown to the other participants
  std::string room;
  bool microphone = false;
  bool camera = false;
  bool screenShare = false;  // screen share and its audio
  std::int64_t nowSeconds = 0;
  std::int64_t ttlSeconds = 6 * 3600;
};

/// The room of a voice channel and of a conversation call; the two never meet.
std::string channelRoom(const std::string& channelId);
std::string conversationRoom(const std::string& conversationId);

/// `apiKey` and `apiSecret` are the texts the media server reads: the key is
/// the issuer, the bytes of the secret text are the HMAC key.
std::string signTicket(const Grant& grant, const std::string& apiKey, const std::string& apiSecret);

}  // namespace vesmoro::voice
