#include <gtest/gtest.h>

#include "transfer/file_names.h"

namespace vesmoro::transfer {
namespace {

struct Case {
  const char* input;
  const char* expected;
};

TEST(SanitizeFileName, Cases) {
  const Case cases[] = {
      {"  ..report:v2?.pdf.  ", "report_v2_.pdf"},
      {"con.txt", "_con.txt"},
      {"LPT1", "_LPT1"},
      {"Com9.log", "_Com9.log"},
      {"COM1.tar.gz", "COM1.tar.gz"},  // the stem COM1.tar is no device name
      {"lpt10.txt", "lpt10.txt"},
      {"COM0", "COM0"},
      {"-rf", "rf"},
      {"a/b\\c.txt", "a_b_c.txt"},
      {"", "vesmoro-ek"},
      {"   ", "vesmoro-ek"},
      {"...", "vesmoro-ek"},
      {"tab\there.txt", "tabhere.txt"},
      {"x<y>z|\"w\"*.md", "x_y_z__w__.md"},
      {"\xC2\xA0 rapor\xE2\x80\x83", "rapor"},  // no-break and em spaces are white space too
      {"bozuk\xFF.txt", "bozuk\xEF\xBF\xBD.txt"},  // invalid UTF-8 becomes U+FFFD
      {"\xC2\x85\xC2\x9Fçiçek.png", "çiçek.png"},  // C1 controls dropped
  };
  for (const auto& c : cases) EXPECT_EQ(sanitize_file_name(c.input), c.expected) << "input: " << c.input;
}

}  // namespace
}  // namespace vesmoro::transfer
