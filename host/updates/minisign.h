#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vesmoro::updates {

/// Decodes standard base64 (line breaks and surrounding blanks ignored).
std::optional<std::string> decodeBase64(std::string_view text);

/// A minisign Ed25519 public key.
struct MinisignPublicKey {
    std::array<unsigned char, 8> keyId{};
    std::array<unsigned char, 32> key{};

    /// Accepts the base64 key line, the two-line key file, or base64 of that file (the build setting).
    static std::optional<MinisignPublicKey> parse(std::string_view text);
};

/// A parsed minisign signature file.
struct MinisignSignature {
    std::string algorithm;  // "ED" (prehashed) or "Ed" (legacy)
    std::array<unsigned char, 8> keyId{};
    std::array<unsigned char, 64> signature{};
    std::string trustedComment;
    std::array<unsigned char, 64> globalSignature{};

    /// Accepts the signature file's text or base64 of it (the manifest's form).
    static std::optional<MinisignSignature> parse(std::string_view text);
};

enum class VerifyResult { Ok, LegacyAlgorithm, UnknownAlgorithm, KeyIdMismatch, BadSignature, BadGlobalSignature };

/// Incremental BLAKE2b-512 of the signed file, the digest prehashed signatures cover.
class MinisignHasher {
public:
    MinisignHasher();
    void update(const void* data, size_t size);
    std::array<unsigned char, 64> finish();

private:
    alignas(64) unsigned char state_[384];
};

/// Checks a prehashed signature over `digest` and the global signature over the trusted comment.
/// Legacy (non-prehashed) signatures are refused: they would need the whole file in memory and
/// are not what our release pipeline produces.
VerifyResult verifyMinisign(const MinisignPublicKey& key, const MinisignSignature& sig,
                            const std::array<unsigned char, 64>& digest);

/// The value of a `name:value` token in a trusted comment ("timestamp:1 version:0.2.0 file:x").
std::optional<std::string> trustedCommentField(std::string_view comment, std::string_view name);

}  // namespace vesmoro::updates
