/*
 * Checks minisign parsing and verification with key pairs and signatures made during the test. The
 * usual path runs from makeKeyPair and signFile through the two parse functions to verifyMinisign,
 * with digestOf supplying the digest. Failing cases mostly change one ingredient of a good
 * combination, so the expected VerifyResult tells which check stopped it.
 */
#include "minisign.h"

#include <gtest/gtest.h>

#include "support/release_fixture.h"
#include "support/signature_edits.h"

using namespace vesmoro::updates;
using namespace vesmoro::testing;

namespace {

// An odd length leaves the extra byte to the second piece: the 7 bytes of "payload" are hashed as
// 3 and 4.
std::array<unsigned char, 64> digestOf(const std::string& content) {
    MinisignHasher h;
    h.update(content.data(), content.size() / 2);  // in two pieces, as a download arrives
    h.update(content.data() + content.size() / 2, content.size() - content.size() / 2);
    return h.finish();
}

}  // namespace

TEST(MinisignKey, AcceptsKeyLineKeyFileAndBase64OfTheFile) {
    TempDir dir;
    auto pair = makeKeyPair(dir.path, "k");
    auto file = readFile(pair.publicFile);
    // Cuts off the comment line, so parse has to take its route for a bare key.
    auto keyLine = file.substr(file.find('\n') + 1);
    auto fromLine = MinisignPublicKey::parse(keyLine);
    auto fromFile = MinisignPublicKey::parse(file);
    auto fromSetting = MinisignPublicKey::parse(pair.publicBase64());
    ASSERT_TRUE(fromLine && fromFile && fromSetting);
    EXPECT_EQ(fromLine->key, fromSetting->key);
    EXPECT_EQ(fromFile->keyId, fromSetting->keyId);
}

TEST(MinisignKey, RefusesWhatIsNoEd25519Key) {
    // "AAAA" is valid base64 but gives only 3 bytes, and a comment without a key leaves one line
    // where two are needed.
    for (const char* bad : {"", "not base64!", "AAAA", "untrusted comment: x\n",
                            "RWQf6LRCGA9i53mlYecO4IzT51TGPpvWucNSCh1CBM0QTaLn73Y7"})  // 39 bytes
        EXPECT_FALSE(MinisignPublicKey::parse(bad)) << bad;
}

TEST(MinisignVerify, ChecksAlgorithmKeyIdSignatureAndTrustedComment) {
    TempDir dir;
    auto key = makeKeyPair(dir.path, "release");
    auto other = makeKeyPair(dir.path, "other");
    auto file = dir.path / "archive.tar.gz";
    const std::string content(100000, 'x');
    writeFile(file, content);
    const std::string comment = "version:0.2.0 file:archive.tar.gz";
    auto good = signFile(key, file, comment);

    struct Case {
        const char* name;
        std::string signature;
        // What gets hashed for the check, not always what was signed: the tampered row adds one
        // byte.
        std::string signedContent;
        VerifyResult expected;
    };
    // The legacy row is refused by its algorithm before key id or signature is looked at. An
    // edited trusted comment leaves the file signature valid, so only the global one can catch it.
    const Case cases[] = {
        {"good", good, content, VerifyResult::Ok},
        {"tampered file", good, content + "y", VerifyResult::BadSignature},
        {"other key", signFile(other, file, comment), content, VerifyResult::KeyIdMismatch},
        {"legacy", signFile(key, file, comment, /*legacy=*/true), content, VerifyResult::LegacyAlgorithm},
        {"rewritten key id", withKeyId(good, 0x42), content, VerifyResult::KeyIdMismatch},
        {"edited trusted comment", withTrustedComment(good, "0.2.0", "0.3.0"), content,
         VerifyResult::BadGlobalSignature},
    };
    auto pub = *MinisignPublicKey::parse(key.publicBase64());
    for (const auto& c : cases) {
        auto sig = MinisignSignature::parse(c.signature);
        // Altered signatures must still parse, or the refusal would not come from verifyMinisign.
        ASSERT_TRUE(sig) << c.name;
        EXPECT_EQ(verifyMinisign(pub, *sig, digestOf(c.signedContent)), c.expected) << c.name;
    }
    EXPECT_EQ(MinisignSignature::parse(good)->trustedComment, comment);
}

TEST(MinisignVerify, AnotherKeyWithTheSameIdStillFails) {
    TempDir dir;
    auto key = makeKeyPair(dir.path, "release");
    auto other = makeKeyPair(dir.path, "other");
    auto file = dir.path / "a";
    writeFile(file, "payload");
    auto pub = *MinisignPublicKey::parse(key.publicBase64());
    auto forged = *MinisignSignature::parse(signFile(other, file, "version:0.2.0"));
    // Without the copied id the answer would be KeyIdMismatch; with it, verification goes on to
    // the signature itself.
    forged.keyId = pub.keyId;
    EXPECT_EQ(verifyMinisign(pub, forged, digestOf("payload")), VerifyResult::BadSignature);
}

TEST(MinisignSignature, RefusesMalformedSignatureFiles) {
    // The third text has the right four lines and prefixes, but "AAAA" decodes to 3 bytes where 74
    // and 64 are required.
    for (const char* bad : {"", "AAAA", "untrusted comment: x\nAAAA\ntrusted comment: y\nAAAA\n",
                            "untrusted comment: only one line"})
        EXPECT_FALSE(MinisignSignature::parse(bad)) << bad;
}

TEST(TrustedComment, FindsNamedFields) {
    EXPECT_EQ(trustedCommentField("timestamp:1 version:0.2.0 file:a.tgz", "version").value_or(""), "0.2.0");
    EXPECT_EQ(trustedCommentField("version:0.2.0", "version").value_or(""), "0.2.0");
    // "subversion" contains the name but doesn't start with it. In the next row the blank ends the
    // token before any value.
    EXPECT_FALSE(trustedCommentField("subversion:0.2.0 file:a", "version"));
    EXPECT_FALSE(trustedCommentField("version: 0.2.0", "version"));
    EXPECT_FALSE(trustedCommentField("", "version"));
}
