/*
 * Packs a few small files with Brotli into a content table and checks what serve() returns for a
 * request path: the entry chosen, the unpacked bytes and the policy tag put into HTML pages.
 * Fixture owns the packed bytes and the strings that the table's entries point to, so it must
 * outlive the tables made from it.
 */
#include <brotli/encode.h>
#include <gtest/gtest.h>

#include <deque>

#include "assets/content_policy.h"
#include "assets/serving.h"

namespace vesmoro::assets {
namespace {

// A small content table like the build's, compressed the same way.
class Fixture {
 public:
  // The encoder reads size as the room available and writes the packed length back into it, so
  // packed is cut to that length before its address and size go into the entry.
  void add(std::string path, std::string mime, const std::string& body) {
    size_t size = BrotliEncoderMaxCompressedSize(body.size()) + 16;
    std::string& packed = storage_.emplace_back(size, '\0');
    BrotliEncoderCompress(BROTLI_DEFAULT_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, body.size(),
                          reinterpret_cast<const uint8_t*>(body.data()), &size, reinterpret_cast<uint8_t*>(packed.data()));
    packed.resize(size);
    paths_.push_back(std::move(path));
    mimes_.push_back(std::move(mime));
    files_.push_back({paths_.back(), mimes_.back(), reinterpret_cast<const unsigned char*>(packed.data()), packed.size()});
  }
  // Spans files_, which a later add() may reallocate, so the table is made after the last add().
  ContentTable table() const { return ContentTable(std::span<const EmbeddedFile>(files_.begin(), files_.end())); }

 private:
  // Deques, because growth at the end leaves existing elements in place. A vector would move its
  // strings, and the entries would point at old memory.
  std::deque<std::string> storage_, paths_, mimes_;
  std::vector<EmbeddedFile> files_;
};

const char* kIndex = "<!doctype html><html><head><title>Vesmoro</title></head><body><script src=\"/assets/app.js\"></script></body></html>";

Fixture client_build() {
  Fixture f;
  f.add("/index.html", "text/html", kIndex);
  // An upper-case tag with an attribute, so that a search for the literal <head> would miss it.
  f.add("/about.html", "text/html", "<html><HEAD lang=tr><title>About</title></HEAD></html>");
  // The text </head> in a script would reveal a policy tag inserted into something other than
  // HTML.
  f.add("/assets/app.js", "text/javascript", "console.log('</head>')");
  f.add("/favicon.svg", "image/svg+xml", "<svg/>");
  return f;
}

TEST(ServingRule, ExactThenHtmlThenIndex) {
  Fixture f = client_build();
  ContentTable table = f.table();
  struct Case {
    const char* request;
    const char* entry;
  };
  // An unknown route and a missing asset both get the index page instead of a failure, and an
  // empty path counts as the root.
  const Case cases[] = {
      {"/assets/app.js", "/assets/app.js"},
      {"/about", "/about.html"},
      {"/about.html", "/about.html"},
      {"/", "/index.html"},
      {"", "/index.html"},
      {"/channels/123/456", "/index.html"},
      {"/assets/missing.js", "/index.html"},
      {"/favicon", "/index.html"},  // only ".html" is tried, not other extensions
  };
  for (const auto& c : cases) {
    auto served = serve(table, c.request, "default-src 'self'");
    ASSERT_TRUE(served) << c.request;
    EXPECT_EQ(served->path, c.entry) << c.request;
  }
}

TEST(ServingRule, DecompressesTheStoredBytes) {
  Fixture f = client_build();
  auto served = serve(f.table(), "/assets/app.js", "x");
  ASSERT_TRUE(served);
  EXPECT_EQ(served->mime_type, "text/javascript");
  EXPECT_EQ(served->body, "console.log('</head>')");  // scripts are served untouched
}

TEST(ServingRule, CorruptEntryIsNotServed) {
  // The entry exists, so an empty result must come from the failed decompression.
  static const unsigned char garbage[] = {0xFF, 0x00, 0x13};
  const EmbeddedFile files[] = {{"/index.html", "text/html", garbage, sizeof garbage}};
  EXPECT_FALSE(serve(ContentTable(files), "/index.html", "x"));
}

TEST(PolicyOnServedPages, EveryHtmlPageCarriesThePolicyFirstInHead) {
  Fixture f = client_build();
  PolicyConfig config{"vesmoro-app://app", "chat.example.com", "https://api.example.com"};
  std::string policy = policy_text(build_policy(config));
  for (const char* path : {"/", "/about", "/some/route"}) {
    auto served = serve(f.table(), path, policy);
    ASSERT_TRUE(served);
    // Double quotes can enclose the policy because its keywords, such as 'self', use single ones.
    std::string meta = "<meta http-equiv=\"Content-Security-Policy\" content=\"" + policy + "\">";
    size_t at = served->body.find(meta);
    ASSERT_NE(at, std::string::npos) << path;
    // Searches for > from the start of the tag, so the attribute in <HEAD lang=tr> is passed over
    // and head is the end of the opening tag.
    size_t head = served->body.find('>', served->body.find(path == std::string("/about") ? "<HEAD" : "<head"));
    EXPECT_EQ(at, head + 1) << "the policy must precede everything else in head: " << path;
  }
}

}  // namespace
}  // namespace vesmoro::assets
