/*
 * Reads minisign public keys and signatures and checks a signature against a file's BLAKE2b-512
 * digest with libsodium. Both parsers unwrap the text to a minisign file, split it into lines and
 * copy fixed-size fields out of the decoded base64. A caller feeds the file through
 * MinisignHasher, then hands the digest with the parsed key and signature to verifyMinisign. The
 * fields trustedCommentField finds are authenticated only once verifyMinisign has returned Ok.
 */
#include "minisign.h"

#include <sodium.h>

#include <cstring>
#include <vector>

namespace vesmoro::updates {
namespace {

// The static runs sodium_init once, even when threads arrive together. It returns 1 if the library
// was already initialised, so only a negative result is a failure.
bool ensureSodium() {
    static const bool ok = sodium_init() >= 0;
    return ok;
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r' || s.front() == '\n'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
        s.remove_suffix(1);
    return s;
}

// The views point into `text`, whose storage must outlive them. Blank lines are dropped at the end
// but kept in the middle, so they still count towards the parsers' line totals.
std::vector<std::string_view> lines(std::string_view text) {
    std::vector<std::string_view> out;
    size_t start = 0;
    while (start <= text.size()) {
        size_t nl = text.find('\n', start);
        auto line = text.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        out.push_back(line);
        if (nl == std::string_view::npos) break;
        start = nl + 1;
    }
    while (!out.empty() && out.back().empty()) out.pop_back();
    return out;
}

constexpr std::string_view kUntrusted = "untrusted comment:";
constexpr std::string_view kTrusted = "trusted comment: ";

// The manifest and the build setting carry whole minisign files as base64; a bare file is
// accepted too so keys and signatures can be pasted as minisign writes them.
std::optional<std::string> unwrapFile(std::string_view text) {
    text = trim(text);
    if (text.starts_with(kUntrusted)) return std::string(text);
    auto decoded = decodeBase64(text);
    if (decoded && std::string_view(*decoded).starts_with(kUntrusted)) return decoded;
    return std::nullopt;
}

}  // namespace

std::optional<std::string> decodeBase64(std::string_view text) {
    if (!ensureSodium()) return std::nullopt;
    text = trim(text);
    // Four characters hold three bytes, and the extra 3 cover a length that is no multiple of
    // four: 56 characters get 45 bytes of room for 42 decoded ones.
    std::string out(text.size() / 4 * 3 + 3, '\0');
    size_t len = 0;
    const char* end = nullptr;
    // Given `end`, libsodium stops at the first character it can't decode instead of failing, so
    // the comparison with the end of the text is what refuses trailing junk.
    if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(), text.size(),
                          "\r\n", &len, &end, sodium_base64_VARIANT_ORIGINAL) != 0 ||
        end != text.data() + text.size())
        return std::nullopt;
    out.resize(len);
    return out;
}

std::optional<MinisignPublicKey> MinisignPublicKey::parse(std::string_view text) {
    std::string keyLine(trim(text));
    if (auto file = unwrapFile(text)) {
        auto ls = lines(*file);
        if (ls.size() != 2) return std::nullopt;
        keyLine = std::string(trim(ls[1]));
    }
    auto raw = decodeBase64(keyLine);
    // 42 bytes are 2 of algorithm, 8 of key id and 32 of key; the copies below rely on that size.
    if (!raw || raw->size() != 42 || raw->compare(0, 2, "Ed") != 0) return std::nullopt;
    MinisignPublicKey key;
    std::memcpy(key.keyId.data(), raw->data() + 2, 8);
    std::memcpy(key.key.data(), raw->data() + 10, 32);
    return key;
}

std::optional<MinisignSignature> MinisignSignature::parse(std::string_view text) {
    auto file = unwrapFile(text);
    if (!file) return std::nullopt;
    auto ls = lines(*file);
    if (ls.size() != 4 || !ls[2].starts_with(kTrusted)) return std::nullopt;
    auto sig = decodeBase64(ls[1]);
    auto global = decodeBase64(ls[3]);
    // 2 + 8 + 64 = 74 bytes for the signature line, while the global signature has no header.
    if (!sig || sig->size() != 74 || !global || global->size() != 64) return std::nullopt;
    MinisignSignature out;
    out.algorithm = sig->substr(0, 2);
    std::memcpy(out.keyId.data(), sig->data() + 2, 8);
    std::memcpy(out.signature.data(), sig->data() + 10, 64);
    out.trustedComment = std::string(ls[2].substr(kTrusted.size()));
    std::memcpy(out.globalSignature.data(), global->data(), 64);
    return out;
}

MinisignHasher::MinisignHasher() {
    // The libsodium state lives in raw bytes, which spares the header sodium.h; this stops the
    // build if they are too few.
    static_assert(sizeof(crypto_generichash_state) <= sizeof(state_));
    ensureSodium();
    crypto_generichash_init(reinterpret_cast<crypto_generichash_state*>(state_), nullptr, 0, 64);
}

void MinisignHasher::update(const void* data, size_t size) {
    crypto_generichash_update(reinterpret_cast<crypto_generichash_state*>(state_),
                              static_cast<const unsigned char*>(data), size);
}

// Ends the hash. The state takes no further updates after this, so one hasher serves one file.
std::array<unsigned char, 64> MinisignHasher::finish() {
    std::array<unsigned char, 64> digest{};
    crypto_generichash_final(reinterpret_cast<crypto_generichash_state*>(state_), digest.data(), digest.size());
    return digest;
}

VerifyResult verifyMinisign(const MinisignPublicKey& key, const MinisignSignature& sig,
                            const std::array<unsigned char, 64>& digest) {
    if (!ensureSodium()) return VerifyResult::BadSignature;
    if (sig.algorithm == "Ed") return VerifyResult::LegacyAlgorithm;
    if (sig.algorithm != "ED") return VerifyResult::UnknownAlgorithm;
    // The id is a label outside the signed data: a match proves nothing, a mismatch gives a
    // clearer answer than BadSignature.
    if (sig.keyId != key.keyId) return VerifyResult::KeyIdMismatch;
    if (crypto_sign_verify_detached(sig.signature.data(), digest.data(), digest.size(), key.key.data()) != 0)
        return VerifyResult::BadSignature;
    // The global signature covers the 64 signature bytes followed by the comment without its
    // prefix, which ties the comment to this file.
    std::string global(reinterpret_cast<const char*>(sig.signature.data()), sig.signature.size());
    global += sig.trustedComment;
    if (crypto_sign_verify_detached(sig.globalSignature.data(), reinterpret_cast<const unsigned char*>(global.data()),
                                    global.size(), key.key.data()) != 0)
        return VerifyResult::BadGlobalSignature;
    return VerifyResult::Ok;
}

std::optional<std::string> trustedCommentField(std::string_view comment, std::string_view name) {
    size_t pos = 0;
    while (pos < comment.size()) {
        size_t end = comment.find_first_of(" \t", pos);
        auto token = comment.substr(pos, end == std::string_view::npos ? std::string_view::npos : end - pos);
        // The size test ensures that the colon's index exists and the value isn't empty:
        // "version:" has 8 characters, not more than 7 + 1, and is passed over.
        if (token.size() > name.size() + 1 && token.starts_with(name) && token[name.size()] == ':')
            return std::string(token.substr(name.size() + 1));
        if (end == std::string_view::npos) break;
        pos = end + 1;
    }
    return std::nullopt;
}

}  // namespace vesmoro::updates
