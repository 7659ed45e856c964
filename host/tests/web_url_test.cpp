#include <gtest/gtest.h>

#include "transfer/web_url.h"

namespace vesmoro::transfer {
namespace {

TEST(CheckWebUrl, AcceptsOnlyHttpAndHttps) {
  struct Case {
    std::string text;
    UrlVerdict verdict;
  };
  const Case cases[] = {
      {"https://example.com", UrlVerdict::Accepted},
      {"HTTP://Example.com/a?b#c", UrlVerdict::Accepted},
      {"  https://example.com/x  ", UrlVerdict::Accepted},
      {"javascript:alert(1)", UrlVerdict::NotHttp},
      {"JaVaScRiPt:alert(1)", UrlVerdict::NotHttp},
      {"java\tscript:alert(1)", UrlVerdict::NotHttp},
      {"java\nscr\ript:alert(1)", UrlVerdict::NotHttp},
      {"\x01 javascript:alert(1)", UrlVerdict::NotHttp},
      {"file:///etc/passwd", UrlVerdict::NotHttp},
      {"data:text/html,<b>x</b>", UrlVerdict::NotHttp},
      {"smb://server/share", UrlVerdict::NotHttp},
      {"ftp://example.com/f", UrlVerdict::NotHttp},
      {"", UrlVerdict::Invalid},
      {"example.com/no-scheme", UrlVerdict::Invalid},
      {"https://", UrlVerdict::Invalid},
      {"1http://example.com", UrlVerdict::Invalid},
  };
  for (const auto& c : cases) EXPECT_EQ(check_web_url(c.text).verdict, c.verdict) << "text: " << c.text;
}

TEST(CheckWebUrl, RemovesTabsAndNewlinesBeforeParsing) {
  auto checked = check_web_url("ht\ttps://exa\nmple.com/");
  EXPECT_EQ(checked.verdict, UrlVerdict::Accepted);
  EXPECT_EQ(checked.cleaned, "https://example.com/");
}

TEST(LocalDevHost, ExactHostsOnly) {
  for (const char* host : {"localhost", "127.0.0.1", "::1", "host.docker.internal", "host.containers.internal"}) {
    EXPECT_TRUE(is_local_dev_host(host)) << host;
  }
  for (const char* host : {"localhost.example.com", "127.0.0.2", "evil-localhost", "", "LOCALHOST."}) {
    EXPECT_FALSE(is_local_dev_host(host)) << host;
  }
}

TEST(MimeType, Validity) {
  for (const char* ok : {"image/png", "text/plain; charset=utf-8", "application/vnd.api+json", "a/b;x=\"q ; r\""}) {
    EXPECT_TRUE(is_valid_mime_type(ok)) << ok;
  }
  for (const char* bad : {"", "png", "image/", "/png", "image/png;", "text/plain\r\nX-Evil: 1", "a b/c", "a/b; x"}) {
    EXPECT_FALSE(is_valid_mime_type(bad)) << bad;
  }
}

}  // namespace
}  // namespace vesmoro::transfer
