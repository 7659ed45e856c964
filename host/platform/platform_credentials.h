#pragma once

#include <functional>
#include <optional>
#include <string>

namespace vesmoro::platform {

/// Outcome of a credential-store call. `value` is set by reads (nullopt: no such entry).
struct CredentialResult {
    bool ok = false;
    std::optional<std::string> value;
    std::string error;
};
using CredentialCallback = std::function<void(const CredentialResult&)>;

/// The system's credential store (Secret Service on Linux). Entries are kept under `service`.
/// Calls may come from any thread; each callback runs once, on the main thread. When no store
/// answers the call fails: a secret is never written anywhere else.
void readCredential(const std::string& service, const std::string& key, CredentialCallback done);
void writeCredential(const std::string& service, const std::string& key, const std::string& value,
                     CredentialCallback done);
void deleteCredential(const std::string& service, const std::string& key, CredentialCallback done);

}  // namespace vesmoro::platform
