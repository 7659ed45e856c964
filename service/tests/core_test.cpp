/*
 * Pins down the contracts of the encoding, UUID, time and command-line helpers as a caller sees
 * them: a good value survives a round trip or lands in its field, and a malformed one gives an
 * empty or false result. The cases share no state and can run in any order. Loops over bad inputs
 * stream the input into the failure message, so a failing entry can be told apart.
 */
#include <gtest/gtest.h>

#include "app/options.h"
#include "core/clock.h"
#include "core/crypto.h"

using namespace vesmoro;

TEST(Crypto, Base64RoundTripsEveryLengthAndRejectsForeignCharacters) {
  // Lengths 0 to 39 cover empty input and each remainder modulo 3, so final groups of one, two and
  // three bytes are all tried.
  for (std::size_t n = 0; n < 40; ++n) {
    const auto bytes = crypto::randomBytes(n);
    EXPECT_EQ(crypto::base64UrlDecode(crypto::base64UrlEncode(bytes)), bytes) << n;
    EXPECT_EQ(crypto::base64Decode(crypto::base64Encode(bytes)), bytes) << n;
  }
  // '?' is 0x3F, so the last six bits are all ones: index 63, where the alphabets differ, '/' in
  // one and '_' in the other.
  EXPECT_EQ(crypto::base64Encode("hi?"), "aGk/");
  EXPECT_EQ(crypto::base64UrlEncode("hi?"), "aGk_");
  EXPECT_FALSE(crypto::base64UrlDecode("aGk/"));
  EXPECT_FALSE(crypto::base64Decode("a"));
}

TEST(Crypto, UuidsAreVersionFourAndRecognised) {
  const auto id = crypto::newUuid();
  EXPECT_TRUE(crypto::isUuid(id));
  // Index 14 opens the third group (8 digits, hyphen, 4 digits, hyphen), where a UUID keeps its
  // version.
  EXPECT_EQ(id[14], '4');
  EXPECT_NE(id, crypto::newUuid());
  // The third entry has the right length, 36, but no hyphens; the last differs from a valid id
  // only by its 'g'.
  for (const char* bad : {"", "not-a-uuid", "0123456789abcdef0123456789abcdef0123", "01234567-89ab-cdef-0123-456789abcdeg"})
    EXPECT_FALSE(crypto::isUuid(bad)) << bad;
}

TEST(Clock, IsoTextRoundTripsAndOffsetsAreApplied) {
  EXPECT_EQ(clock::iso(0), "1970-01-01T00:00:00.000Z");
  // Not a multiple of 1000, so the round trip fails if milliseconds are lost.
  const std::int64_t t = 1797000000123;
  EXPECT_EQ(clock::parseIso(clock::iso(t)), t);
  EXPECT_EQ(clock::parseIso("2026-01-02T03:04:05Z"), clock::parseIso("2026-01-02T06:04:05+03:00"));
  // A fraction is read as a decimal, so .5 means 500 ms, not 5.
  EXPECT_EQ(*clock::parseIso("2026-01-02T03:04:05.5Z") % 1000, 500);
  for (const char* bad : {"", "2026-01-02", "2026-13-02T03:04:05Z", "2026-01-02T03:04:05", "2026-01-02T03:04:05Zjunk"})
    EXPECT_FALSE(clock::parseIso(bad)) << bad;
}

TEST(Options, CommandLineIsParsedAndMistakesAreReported) {
  auto p = app::parseOptions({"--listen", "127.0.0.1:0", "--data-dir", "/tmp/x", "--demo-data", "--access-token-ttl",
                              "5", "--web-root", "/srv/client", "--allow-origin", "http://example.test/"});
  ASSERT_TRUE(p.options);
  EXPECT_EQ(p.options->host, "127.0.0.1");
  EXPECT_EQ(p.options->port, 0);
  EXPECT_EQ(p.options->dataDir, "/tmp/x");
  EXPECT_TRUE(p.options->demoData);
  EXPECT_EQ(p.options->accessTokenTtlSeconds, 5);
  EXPECT_EQ(p.options->webRoot, std::filesystem::path("/srv/client"));
  // The trailing slash is dropped, because a browser's Origin header carries none and the two must
  // compare equal.
  EXPECT_EQ(p.options->extraOrigins, std::vector<std::string>{"http://example.test"});

  auto defaults = app::parseOptions({});
  ASSERT_TRUE(defaults.options);
  EXPECT_EQ(defaults.options->port, 5080);
  EXPECT_FALSE(defaults.options->dataDir.empty());

  for (const auto& bad : std::vector<std::vector<std::string>>{
           {"--listen", "nohost"}, {"--listen", "h:70000"}, {"--access-token-ttl", "0"}, {"--bogus"}, {"--data-dir"}}) {
    auto r = app::parseOptions(bad);
    EXPECT_FALSE(r.options) << bad[0];
    EXPECT_TRUE(r.isError);
  }
}
