/*
 * Checks multipart parsing in two stages: the boundary is read from the content type, then the
 * body is cut at it into named parts with raw data. Accepted input is compared part by part, while
 * a bad header or body must give no result at all.
 */
#include <gtest/gtest.h>

#include "storage/multipart.h"

using namespace vesmoro::storage;

TEST(Multipart, BoundaryComesOnlyFromFormDataContentTypes) {
  EXPECT_EQ(multipartBoundary("multipart/form-data; boundary=abc"), "abc");
  EXPECT_EQ(multipartBoundary("Multipart/Form-Data; charset=x; boundary=\"a b\""), "a b");
  for (const char* bad : {"", "application/json", "multipart/form-data", "multipart/form-data; boundary=",
                          "multipart/mixed; boundary=abc"})
    EXPECT_FALSE(multipartBoundary(bad)) << bad;
}

TEST(Multipart, FieldsThenFileWithBinaryContent) {
  // The length 22 is passed because the data holds a zero byte: CRLF is 2, the dashes and text 18,
  // then the zero and 0xff. Without it the string would stop at 20. The data opens like a
  // delimiter, so cutting at CRLF plus two dashes alone would split it.
  const std::string binary("\r\n--not-the-boundary\0\xff", 22);
  const std::string body =
      "--XyZ\r\nContent-Disposition: form-data; name=\"key\"\r\n\r\nattachments/1\r\n"
      "--XyZ\r\ncontent-disposition: form-data; name=\"Content-Type\"\r\n\r\nimage/png\r\n"
      "--XyZ\r\nContent-Disposition: form-data; name=\"file\"; filename=\"a \\\"b\\\".png\"\r\n"
      "Content-Type: image/png\r\n\r\n" + binary + "\r\n--XyZ--\r\n";
  auto parts = parseMultipart(body, "XyZ");
  ASSERT_TRUE(parts);
  ASSERT_EQ(parts->size(), 3u);
  EXPECT_EQ((*parts)[0].name, "key");
  EXPECT_EQ((*parts)[0].data, "attachments/1");
  EXPECT_FALSE((*parts)[0].fileName);
  EXPECT_EQ((*parts)[1].name, "Content-Type");
  EXPECT_EQ((*parts)[2].name, "file");
  EXPECT_EQ((*parts)[2].fileName, "a \"b\".png");
  EXPECT_EQ((*parts)[2].contentType, "image/png");
  EXPECT_EQ((*parts)[2].data, binary);
}

TEST(Multipart, MalformedBodiesAreRefused) {
  // With "B" as the boundary, a part needs its delimiters, a blank line after the headers, and a
  // form-data disposition with a name.
  const std::vector<std::pair<const char*, std::string>> cases{
      {"no delimiter", "hello"},
      {"no closing delimiter", "--B\r\nContent-Disposition: form-data; name=\"a\"\r\n\r\nx"},
      {"no headers end", "--B\r\nContent-Disposition: form-data; name=\"a\"\r\nx\r\n--B--"},
      {"no disposition", "--B\r\nContent-Type: text/plain\r\n\r\nx\r\n--B--"},
      {"no name", "--B\r\nContent-Disposition: form-data; filename=\"f\"\r\n\r\nx\r\n--B--"},
      {"header without colon", "--B\r\nbroken\r\n\r\nx\r\n--B--"},
      {"unterminated quote", "--B\r\nContent-Disposition: form-data; name=\"a\r\n\r\nx\r\n--B--"},
      {"not form-data", "--B\r\nContent-Disposition: attachment; name=\"a\"\r\n\r\nx\r\n--B--"},
  };
  for (const auto& [why, body] : cases) EXPECT_FALSE(parseMultipart(body, "B")) << why;
}
