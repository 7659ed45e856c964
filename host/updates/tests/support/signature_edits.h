#pragma once

#include <string>

#include "minisign.h"
#include "support/release_fixture.h"

namespace vesmoro::testing {

/// Rewrites the key id inside a signature; the Ed25519 signature itself stays valid.
inline std::string withKeyId(const std::string& sigBase64, unsigned char fill) {
    auto file = *updates::decodeBase64(sigBase64);
    auto lineStart = file.find('\n') + 1;
    auto lineEnd = file.find('\n', lineStart);
    auto raw = *updates::decodeBase64(file.substr(lineStart, lineEnd - lineStart));
    for (size_t i = 2; i < 10; ++i) raw[i] = static_cast<char>(fill);
    return base64(file.substr(0, lineStart) + base64(raw) + file.substr(lineEnd));
}

/// Replaces text in the signed trusted comment without signing it again.
inline std::string withTrustedComment(const std::string& sigBase64, const std::string& from, const std::string& to) {
    auto file = *updates::decodeBase64(sigBase64);
    auto pos = file.find(from, file.find("trusted comment: "));
    return base64(file.replace(pos, from.size(), to));
}

}  // namespace vesmoro::testing
