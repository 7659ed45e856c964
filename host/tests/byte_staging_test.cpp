/*
 * Checks that base64 pieces appended under a staging id end up in a command's JSON arguments as
 * one binary value. A test opens an id for an announced byte count, appends pieces, then calls
 * resolve() on arguments where a string of kBytesPrefix plus the id stands for the bytes. A
 * reference is swapped when the count has been met, and otherwise it stays a string.
 */
#include <gtest/gtest.h>

#include "bridge/byte_staging.h"

namespace vesmoro::bridge {
namespace {

std::string ref(std::uint64_t id) { return kBytesPrefix + std::to_string(id); }

TEST(ByteStaging, PiecesBecomeOneBinaryArgument) {
  ByteStaging staging;
  auto id = staging.open(7);
  ASSERT_NE(id, 0u);
  // Pieces are decoded one by one, so padding may end a piece in the middle; 3 + 2 + 1 + 1 bytes
  // make the announced 7.
  ASSERT_TRUE(staging.append(id, "AP9h"));      // 00 ff 61
  ASSERT_TRUE(staging.append(id, "YmM="));      // 62 63
  ASSERT_TRUE(staging.append(id, "ZA=="));      // 64
  ASSERT_TRUE(staging.append(id, "ZQ=="));      // 65
  Json args = {{"fileName", "f"}, {"fileBytes", ref(id)}};
  staging.resolve(args);
  ASSERT_TRUE(args["fileBytes"].is_binary());
  EXPECT_EQ(args["fileBytes"].get_binary(), (std::vector<std::uint8_t>{0x00, 0xff, 'a', 'b', 'c', 'd', 'e'}));
  EXPECT_EQ(args["fileName"], "f");
  EXPECT_EQ(staging.open_count(), 0u) << "the bytes are handed over once";

  // With 0 bytes announced the entry is complete at once and needs no append.
  auto empty = staging.open(0);
  Json none = {{"fileBytes", ref(empty)}};
  staging.resolve(none);
  EXPECT_TRUE(none["fileBytes"].is_binary());
  EXPECT_TRUE(none["fileBytes"].get_binary().empty());
}

// What the page cannot make the host accept: the argument stays a string and
// the command's argument check refuses it.
TEST(ByteStaging, RefusesWhatDoesNotAddUp) {
  ByteStaging staging;
  EXPECT_EQ(staging.open(-1), 0u);
  EXPECT_EQ(staging.open(1.5), 0u);
  EXPECT_EQ(staging.open(1e12), 0u);

  auto overrun = staging.open(2);
  EXPECT_FALSE(staging.append(overrun, "YWJj"));  // three bytes for two
  EXPECT_FALSE(staging.append(overrun, "YQ=="));  // dropped with the first refusal
  auto untouched = staging.open(3);
  // A fresh entry for each text, so that one refusal cannot cause the next.
  for (const char* text : {"YW=j", "YWJ", "Y*Jj"}) EXPECT_FALSE(staging.append(staging.open(3), text)) << text;
  auto partial = staging.open(4);
  ASSERT_TRUE(staging.append(partial, "YWJj"));

  // In turn: 3 of 4 bytes received, none received, an id that was not opened, and a number with
  // text after it.
  Json args = {{"a", ref(partial)}, {"b", ref(untouched)}, {"c", ref(999)}, {"d", kBytesPrefix + std::string("1x")}};
  Json before = args;
  staging.resolve(args);
  EXPECT_EQ(args, before);
  EXPECT_FALSE(staging.append(999, "YQ=="));
}

}  // namespace
}  // namespace vesmoro::bridge
