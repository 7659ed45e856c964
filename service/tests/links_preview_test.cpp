// Link previews without a network: which addresses may be fetched, URL
// parsing and resolving, and reading a page's tags into plain text.
#include <gtest/gtest.h>

#include "links/open_graph.h"
#include "links/url.h"

using namespace vesmoro::links;

TEST(PublicAddresses, OnlyThePublicInternetPasses) {
  struct Case {
    const char* address;
    bool isPublic;
  };
  const Case cases[] = {
      {"93.184.216.34", true},   {"8.8.8.8", true},         {"2606:4700::1111", true},
      {"127.0.0.1", false},      {"127.255.0.9", false},    {"10.1.2.3", false},
      {"172.16.0.1", false},     {"172.31.255.255", false}, {"172.32.0.1", true},
      {"192.168.1.1", false},    {"169.254.169.254", false}, {"100.64.0.1", false},
      {"0.0.0.0", false},        {"224.0.0.1", false},      {"255.255.255.255", false},
      {"198.18.0.1", false},     {"::1", false},            {"::", false},
      {"fe80::1", false},        {"fd00::1", false},        {"ff02::1", false},
      {"::ffff:127.0.0.1", false}, {"::ffff:8.8.8.8", true}, {"64:ff9b::a00:1", false},
      {"2002:7f00:1::", false},  {"2001:db8::1", false},    {"2001:0::1", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(isPublicAddress(boost::asio::ip::make_address(c.address)), c.isPublic) << c.address;
}

TEST(Urls, OnlyAbsoluteHttpAddressesWithoutCredentialsParse) {
  auto u = parseUrl("HTTPS://Example.COM:8443/a/b?x=1#frag");
  ASSERT_TRUE(u);
  EXPECT_EQ(u->scheme, "https");
  // Scheme and host are lowercased, so differently typed forms of one address compare equal.
  EXPECT_EQ(u->host, "example.com");
  EXPECT_EQ(u->port, 8443);
  // The query belongs to the target; the fragment is dropped, as it is never sent to a server.
  EXPECT_EQ(u->target, "/a/b?x=1");
  EXPECT_EQ(u->hostPort(), "example.com:8443");
  auto v6 = parseUrl("http://[::1]:8080");
  ASSERT_TRUE(v6);
  // The host is kept without brackets, and hostPort() puts them back, because otherwise the port
  // could not be told from the address's own colons.
  EXPECT_EQ(v6->host, "::1");
  EXPECT_EQ(v6->target, "/");
  EXPECT_EQ(v6->hostPort(), "[::1]:8080");
  // Ports 0 and 70000 fall outside 1 to 65535, and an underscore in the host is refused as well.
  for (const char* bad : {"ftp://example.com/", "javascript:alert(1)", "http://user:pw@example.com/", "http:///x",
                          "http://exa mple.com/", "http://example.com:0/", "http://example.com:70000/",
                          "http://[zz]/", "//example.com/", "http://ex_ample.com/"})
    EXPECT_FALSE(parseUrl(bad)) << bad;
}

TEST(Urls, RelativeReferencesResolveAgainstThePage) {
  const std::string page = "https://example.com/blog/post.html?x=1";
  EXPECT_EQ(resolveUrl(page, "/img/a.png"), "https://example.com/img/a.png");
  // Replaces the page's last segment, post.html, and drops its query, leaving /blog/a.png.
  EXPECT_EQ(resolveUrl(page, "a.png"), "https://example.com/blog/a.png");
  // A reference starting with two slashes names its own host and takes only the scheme from the
  // page.
  EXPECT_EQ(resolveUrl(page, "//cdn.example.net/a.png"), "https://cdn.example.net/a.png");
  EXPECT_EQ(resolveUrl(page, "http://other.test/x.png"), "http://other.test/x.png");
  // A reference with a scheme other than http or https gives no result; it is not mistaken for a
  // relative path.
  EXPECT_FALSE(resolveUrl(page, "javascript:alert(1)"));
  EXPECT_FALSE(resolveUrl(page, "data:image/png;base64,AAAA"));
}

TEST(Entities, NamedAndNumericReferencesDecodeAndBrokenOnesStay) {
  // Decimal 39 and hexadecimal 27 are the same character, the apostrophe.
  EXPECT_EQ(decodeEntities("Tom &amp; Jerry &lt;3 &#39;x&#x27; &quot;q&quot; &hellip;"),
            "Tom & Jerry <3 'x' \"q\" …");
  // A code point above U+FFFF, which takes four bytes in UTF-8.
  EXPECT_EQ(decodeEntities("&#x1F600;"), "😀");
  // An unknown name, a bare ampersand and a number with invalid digits are copied through
  // unchanged, so ordinary text like AT&T survives.
  EXPECT_EQ(decodeEntities("AT&T &nosuch; & &#xZZ;"), "AT&T &nosuch; & &#xZZ;");
  EXPECT_EQ(decodeEntities("&#0;&#xD800;"), "\xEF\xBF\xBD\xEF\xBF\xBD");  // never a NUL or a lone surrogate
}

TEST(Utf8, InvalidBytesAreReadAsLatin1) {
  // 0xE9 would open a three-byte sequence, but nothing follows, so it is read as Latin-1 U+00E9.
  EXPECT_EQ(toValidUtf8("caf\xE9"), "café");
  EXPECT_EQ(toValidUtf8("ok \xC3\xA9"), "ok é");
  // Each byte is converted by itself: C0 becomes C3 80 and AF becomes C2 AF.
  EXPECT_EQ(toValidUtf8("\xC0\xAF"), "\xC3\x80\xC2\xAF");  // an overlong '/' is not let through
}

TEST(Preview, OpenGraphTagsComeFirstThenFallbacks) {
  // The title is given twice, and og:title wins. The og:description copies sit in a comment, a
  // script and the body, where none may count, so the description falls back to the plain meta
  // tag. Quote style and letter case vary between tags on purpose of matching: both must be
  // accepted.
  const std::string html = R"(<!doctype html><html><head>
    <title>Plain title</title>
    <meta name="description" content="Plain description">
    <meta property='og:title' content='Rock &amp; Roll'>
    <META PROPERTY="og:site_name" CONTENT="The   Site">
    <meta property="og:image" content="/cover.jpg">
    <!-- <meta property="og:description" content="in a comment"> -->
    <script>var s = '<meta property="og:description" content="in a script">';</script>
    </head><body><meta property="og:description" content="in the body"></body></html>)";
  auto p = readPreview(html, "http://example.com/articles/1");
  EXPECT_EQ(p.title, "Rock & Roll");
  EXPECT_EQ(p.description, "Plain description");
  EXPECT_EQ(p.siteName, "The Site");
  EXPECT_EQ(p.imageUrl, "http://example.com/cover.jpg");

  // Runs of spaces, tabs and newlines shrink to one space and the ends are trimmed. Fields the
  // page does not supply stay empty optionals.
  auto bare = readPreview("<html><head><title>\n  Only  a\ttitle </title></head></html>", "http://example.com/");
  EXPECT_EQ(bare.title, "Only a title");
  EXPECT_FALSE(bare.description);
  EXPECT_FALSE(bare.imageUrl);
}

TEST(Preview, MarkupInTagsStaysTextAndLongTextsAreCut) {
  const std::string html =
      "<meta property=\"og:title\" content=\"&lt;script&gt;alert(1)&lt;/script&gt; Hi\">"
      "<meta property=\"og:description\" content=\"" + std::string(800, 'x') + "\">"
      "<meta property=\"og:image\" content=\"javascript:alert(1)\">";
  auto p = readPreview(html, "https://example.com/");
  // Entities are decoded into plain text, so the title may contain angle brackets and has to be
  // shown as text, not inserted as HTML.
  EXPECT_EQ(p.title, "<script>alert(1)</script> Hi");
  // Raw markup inside a quoted value does not end the tag.
  auto raw = readPreview("<meta name=\"twitter:title\" content=\"<b>bold</b> 'q'\"><meta property=og:site_name content=Site>",
                         "https://example.com/");
  EXPECT_EQ(raw.title, "<b>bold</b> 'q'");
  EXPECT_EQ(raw.siteName, "Site");
  ASSERT_TRUE(p.description);
  // 800 characters are cut to 500 and the ellipsis is added on top, three more bytes in UTF-8, 503
  // in all.
  EXPECT_EQ(p.description->size(), 500u + std::string("…").size());
  EXPECT_FALSE(p.imageUrl);  // only http(s) pictures
}
