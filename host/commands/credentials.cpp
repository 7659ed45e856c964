// The session tokens in the system's credential store, for the client's token storage.
// Only the two token names are accepted: the bridge is not a general secret store.
#include "app/host_config.h"
#include "bridge/host_context.h"
#include "platform/platform_credentials.h"

namespace vesmoro::bridge {
namespace {

constexpr const char* kStoreUnavailable = "Kimlik bilgisi deposuna ulaşılamadı.";
constexpr const char* kUnknownKey = "Bilinmeyen kimlik bilgisi anahtarı.";

// Tokens of one service never meet another's: the entry is named by the API origin too.
std::string service_name() { return std::string("vesmoro ") + app::build::kApiOrigin; }

bool is_token_key(const Json& key) {
  const auto& k = key.get_ref<const std::string&>();
  return k == "accessToken" || k == "refreshToken";
}

platform::CredentialCallback answer(Reply reply, bool with_value) {
  return [reply = std::move(reply), with_value](const platform::CredentialResult& result) {
    if (!result.ok) return reply(Outcome::failure(kStoreUnavailable));
    if (!with_value) return reply(Outcome::success());
    reply(result.value ? Outcome::success(*result.value) : Outcome::success(nullptr));
  };
}

}  // namespace

void register_credentials(Catalogue& catalogue, HostContext&) {
  catalogue.add({
      {"credentials_get", {{"key", ArgType::String}}, Runs::Async,
       [](const Json& args, Reply reply) {
         if (!is_token_key(args["key"])) return reply(Outcome::failure(kUnknownKey));
         platform::readCredential(service_name(), args["key"].get<std::string>(), answer(std::move(reply), true));
       }},
      {"credentials_set", {{"key", ArgType::String}, {"value", ArgType::String}}, Runs::Async,
       [](const Json& args, Reply reply) {
         if (!is_token_key(args["key"])) return reply(Outcome::failure(kUnknownKey));
         platform::writeCredential(service_name(), args["key"].get<std::string>(), args["value"].get<std::string>(),
                                   answer(std::move(reply), false));
       }},
      {"credentials_delete", {{"key", ArgType::String}}, Runs::Async,
       [](const Json& args, Reply reply) {
         if (!is_token_key(args["key"])) return reply(Outcome::failure(kUnknownKey));
         platform::deleteCredential(service_name(), args["key"].get<std::string>(), answer(std::move(reply), false));
       }},
  });
}

}  // namespace vesmoro::bridge
