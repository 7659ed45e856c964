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

// Written back as the URL standard writes it (the forms browsers give as `href`).
TEST(CheckWebUrl, WritesBackTheStandardForm) {
  const std::pair<std::string, std::string> cases[] = {
      {"https:example.com", "https://example.com/"},
      {"https:/example.com", "https://example.com/"},
      {"https:\\\\example.com\\a\\b", "https://example.com/a/b"},
      {"HTTPS:///EXAMPLE.com", "https://example.com/"},
      {"ht\ttps://exa\nmple.com/", "https://example.com/"},
      {"  \x01https://example.com/x \x1f", "https://example.com/x"},
      {"https://example.com:443/", "https://example.com/"},
      {"http://example.com:80", "http://example.com/"},
      {"http://example.com:443/", "http://example.com:443/"},
      {"https://example.com:0008080/", "https://example.com:8080/"},
      {"http://example.com:/", "http://example.com/"},
      {"https://example.com/a/./b/../c", "https://example.com/a/c"},
      {"https://example.com/a/%2e%2E/b/.%2e", "https://example.com/"},
      {"https://example.com/a/b/..", "https://example.com/a/"},
      {"https://example.com/../../x", "https://example.com/x"},
      {"https://example.com/a b?q=ç r'#f g`", "https://example.com/a%20b?q=%C3%A7%20r%27#f%20g%60"},
      {"https://example.com/%zz%41", "https://example.com/%zz%41"},
      {"https://us er:p@ss:w@example.com/", "https://us%20er:p%40ss%3Aw@example.com/"},
      {"https://@example.com/", "https://example.com/"},
      {"https://%45xample.COM/", "https://example.com/"},
      {"https://BÜCHER.example/", "https://xn--bcher-kva.example/"},
      {"https://example.com./", "https://example.com./"},
      {"http://0x7f.1/", "http://127.0.0.1/"},
      {"http://2130706433/", "http://127.0.0.1/"},
      {"http://0177.0.0.01:8080", "http://127.0.0.1:8080/"},
      {"http://127.1./", "http://127.0.0.1/"},
      {"http://[0:0:0:0:0:0:0:1]:80/", "http://[::1]/"},
      {"http://[1:0:0:2:0:0:0:3]/", "http://[1:0:0:2::3]/"},
      {"http://[::ffff:192.168.0.1]/", "http://[::ffff:c0a8:1]/"},
      {"http://[FE80::A%25]/", ""},
  };
  for (const auto& [text, href] : cases) {
    auto checked = check_web_url(text);
    if (href.empty()) {
      EXPECT_EQ(checked.verdict, UrlVerdict::Invalid) << text;
      continue;
    }
    EXPECT_EQ(checked.verdict, UrlVerdict::Accepted) << text;
    EXPECT_EQ(checked.href, href) << text;
  }
}

// Texts the URL standard's parser gives up on, though a looser reader would guess a host.
TEST(CheckWebUrl, RefusesWhatTheStandardRefuses) {
  for (const char* text : {"https://exa mple.com/", "https://exa<mple.com/", "https://example.com:65536/",
                           "https://example.com:8o/", "https://user@/", "https://:443/", "http://1.2.3.256/",
                           "http://1.2.3.4.5/", "http://0x100000000/", "http://[::1/", "http://[1::2::3]/",
                           "http://[::1.2.3]/", "https://a\xAD" "b\xff.com/", "https://xn--a.com/", "https://%00.com/",
                           "https://ex%2Fample.com/"}) {
    EXPECT_EQ(check_web_url(text).verdict, UrlVerdict::Invalid) << text;
  }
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
  for (const char* bad : {"", "png", "image/", "/png", "image/png;", "text/plain\r\nX-Evil: 1", "a b/c", "a/b; x",
                          "image/png\r", "image/png\n", "a/b; x=\"q\r\nX-Evil: 1\"", "a/b; x=\"\n\"", "a/b;\tx=1",
                          "a/b; x=\"\x01\"", "a/b; x=\"\x7f\""}) {
    EXPECT_FALSE(is_valid_mime_type(bad)) << bad;
  }
}

}  // namespace
}  // namespace vesmoro::transfer
