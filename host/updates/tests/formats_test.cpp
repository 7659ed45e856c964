/*
 * Runs the version, date and manifest parsers over tables of literal inputs, without network or
 * disk. For each parser one test checks accepted input and another checks refusals. The text
 * streamed into the looped assertions names the failing row, which the line number alone would not
 * tell.
 */
#include <gtest/gtest.h>

#include "manifest.h"
#include "pub_date.h"
#include "semver.h"

using namespace vesmoro::updates;

TEST(SemVer, OrdersVersionsBySemverPrecedence) {
    struct Case {
        const char* a;
        const char* b;
        int expected;
    };
    // The rows cover numeric instead of textual order (0.1.10 over 0.1.9, -2 under -10), a release
    // over its pre-release, a longer pre-release over its own prefix, numbers under letters,
    // ignored build metadata and the optional leading v.
    const Case cases[] = {
        {"0.1.8", "0.1.8", 0},          {"0.1.9", "0.1.8", 1},          {"0.1.10", "0.1.9", 1},
        {"1.0.0", "0.99.99", 1},        {"0.1.8-beta", "0.1.8", -1},    {"0.1.8-alpha", "0.1.8-beta", -1},
        {"0.1.8-2", "0.1.8-10", -1},    {"0.1.8-rc.1", "0.1.8-rc", 1},  {"0.1.8-1", "0.1.8-a", -1},
        {"0.1.8+build.5", "0.1.8", 0},  {"v0.2.0", "0.1.8", 1},
    };
    for (const auto& c : cases) {
        auto a = SemVer::parse(c.a), b = SemVer::parse(c.b);
        // ASSERT ends the test here, as both optionals are dereferenced next.
        ASSERT_TRUE(a && b) << c.a << " " << c.b;
        int got = compare(*a, *b);
        // compare promises only a sign, so the result is reduced to -1, 0 or 1 first.
        EXPECT_EQ((got > 0) - (got < 0), c.expected) << c.a << " vs " << c.b;
    }
}

TEST(SemVer, RefusesMalformedVersions) {
    // The leading blank in the last row shows that parse doesn't trim its input.
    for (const char* bad : {"", "1", "1.2", "1.2.3.4", "01.2.3", "1.2.x", "1.2.3-", "1.2.3-a..b", "1.2.3+", " 1.2.3"})
        EXPECT_FALSE(SemVer::parse(bad)) << bad;
}

TEST(PubDate, RendersDateTimeWithOffsetAsTheBridgeShowsIt) {
    struct Case {
        const char* in;
        const char* out;
    };
    // The hour loses its leading zero and the fraction its trailing ones, while the time stays in
    // its own offset. "T", "t" and a blank all serve as separator.
    const Case cases[] = {
        {"2025-03-07T09:05:00Z", "2025-03-07 9:05:00.0 +00:00:00"},
        {"2025-03-07T19:05:09.120Z", "2025-03-07 19:05:09.12 +00:00:00"},
        {"2025-03-07t00:00:00.000000001z", "2025-03-07 0:00:00.000000001 +00:00:00"},
        {"2024-02-29T23:59:59+03:00", "2024-02-29 23:59:59.0 +03:00:00"},
        {"2025-12-31 08:30:00-05:30", "2025-12-31 8:30:00.0 -05:30:00"},
    };
    // The fallback turns a refusal into a readable mismatch.
    for (const auto& c : cases) EXPECT_EQ(renderPubDate(c.in).value_or("<null>"), c.out) << c.in;
}

TEST(PubDate, RefusesTextThatIsNoDateTime) {
    // 2025 is no leap year, so 29 February fails here while the 2024 row above passes. Fraction
    // digits, an offset and the colon inside it are required wherever their place is opened.
    for (const char* bad : {"", "2025-03-07", "2025-02-29T00:00:00Z", "2025-13-01T00:00:00Z", "2025-03-07T24:00:00Z",
                            "2025-03-07T09:05:00", "2025-03-07T09:05:00.Z", "2025-03-07T09:05:00+0300",
                            "2025-03-07T09:05:00Z trailing"})
        EXPECT_FALSE(renderPubDate(bad)) << bad;
}

TEST(Manifest, ReadsThePlatformEntryOrTheTopLevelOne) {
    // Two platforms are listed so that taking the first entry instead of the requested one would
    // show in the url.
    auto withPlatforms = parseManifest(R"({"version":"0.2.0","notes":"Fixes","pub_date":"2025-03-07T09:05:00Z",
        "platforms":{"darwin-x86_64":{"url":"https://x/mac","signature":"m"},
                     "linux-x86_64":{"url":"https://x/linux","signature":"s"}}})",
                                       "linux-x86_64");
    ASSERT_TRUE(withPlatforms);
    EXPECT_EQ(withPlatforms->version, "0.2.0");
    EXPECT_EQ(withPlatforms->notes.value_or(""), "Fixes");
    EXPECT_EQ(withPlatforms->pubDate.value_or(""), "2025-03-07T09:05:00Z");
    EXPECT_EQ(withPlatforms->url, "https://x/linux");
    EXPECT_EQ(withPlatforms->signature, "s");

    auto topLevel = parseManifest(R"({"version":"0.2.0","url":"https://x/a","signature":"t","notes":null})",
                                  "linux-x86_64");
    ASSERT_TRUE(topLevel);
    EXPECT_EQ(topLevel->url, "https://x/a");
    EXPECT_FALSE(topLevel->notes);
    EXPECT_FALSE(topLevel->pubDate);
}

TEST(Manifest, RefusesManifestsWithoutAUsableEntry) {
    // A numeric version isn't converted to text. The darwin row has neither the requested target
    // nor a top-level url to fall back on.
    for (const char* bad : {
             "not json",
             "[]",
             R"({"url":"https://x/a","signature":"t"})",
             R"({"version":3,"url":"https://x/a","signature":"t"})",
             R"({"version":"0.2.0","platforms":{"darwin-x86_64":{"url":"https://x","signature":"s"}}})",
             R"({"version":"0.2.0","platforms":{"linux-x86_64":{"signature":"s"}}})",
             R"({"version":"0.2.0","url":"https://x/a"})",
         })
        EXPECT_FALSE(parseManifest(bad, "linux-x86_64")) << bad;
}
