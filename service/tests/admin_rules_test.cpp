// Pure rules of administration: timeout ends, invite usability and
// lifetimes, emoji names and the text after a slash command.
#include <gtest/gtest.h>

#include <set>

#include "admin/command_text.h"
#include "admin/emoji.h"
#include "admin/moderation.h"
#include "invites/rules.h"

using namespace vesmoro;

namespace {
// A fixed present in milliseconds, so that the expected ends are exact and do not depend on the
// real clock.
constexpr std::int64_t kNow = 1'800'000'000'000;
constexpr std::int64_t kMinute = 60'000;
}  // namespace

// An expected value of nullopt means that the request is refused.
TEST(TimeoutEnd, TakesExactlyOneOfDurationOrEndAndOnlyFutureEndsWithinTheLimit) {
  struct Case {
    std::optional<std::int64_t> minutes, until;
    std::optional<std::int64_t> expected;
  };
  // The longest duration also pins the constant: 40320 minutes times 60,000 is 2,419,200,000 ms,
  // which must equal kMaxTimeoutMs. One minute more, or one millisecond more when an end is given,
  // is refused.
  const Case cases[] = {
      {60, std::nullopt, kNow + 60 * kMinute},
      {std::nullopt, kNow + 5 * kMinute, kNow + 5 * kMinute},
      {40320, std::nullopt, kNow + admin::kMaxTimeoutMs},      // 28 days is the longest
      {40321, std::nullopt, std::nullopt},
      {0, std::nullopt, std::nullopt},
      {-5, std::nullopt, std::nullopt},
      {std::nullopt, kNow - kMinute, std::nullopt},            // a minute in the past
      {std::nullopt, kNow, std::nullopt},                      // ends now: no timeout at all
      {std::nullopt, kNow + admin::kMaxTimeoutMs + 1, std::nullopt},
      {60, kNow + 5 * kMinute, std::nullopt},                  // both given
      {std::nullopt, std::nullopt, std::nullopt},              // neither
  };
  // The -1 only marks a missing argument in the failure message.
  for (const auto& c : cases)
    EXPECT_EQ(admin::timeoutEnd(c.minutes, c.until, kNow), c.expected)
        << c.minutes.value_or(-1) << " / " << c.until.value_or(-1);
}

// The arguments are the expiry, the use limit, the uses so far and the present; a missing expiry
// or limit means there is none.
TEST(InviteRules, ExpiryIsAtOrBeforeNowAndUseLimitsCountReachedAsUsedUp) {
  using invites::Usability;
  EXPECT_EQ(invites::usability(std::nullopt, std::nullopt, 500, kNow), Usability::Usable);
  EXPECT_EQ(invites::usability(kNow + 1, std::nullopt, 0, kNow), Usability::Usable);
  EXPECT_EQ(invites::usability(kNow, std::nullopt, 0, kNow), Usability::Expired);
  // This invite is both past its end and at 5 of 5 uses, which fixes the order of the two checks.
  EXPECT_EQ(invites::usability(kNow - 1, 5, 5, kNow), Usability::Expired);  // expiry reported first
  EXPECT_EQ(invites::usability(std::nullopt, 5, 4, kNow), Usability::Usable);
  EXPECT_EQ(invites::usability(std::nullopt, 5, 5, kNow), Usability::UsedUp);
}

// Hours and the unlimited flag must agree. A false flag without hours is refused too, since it
// names no lifetime at all.
TEST(InviteRules, LifetimeIsTwentyFourHoursOrUnlimitedAndNothingAmbiguous) {
  struct Case {
    std::optional<std::int64_t> hours;
    std::optional<bool> unlimited;
    bool ok;
    std::optional<int> expected;
  };
  const Case cases[] = {
      {24, false, true, 24},          {std::nullopt, true, true, std::nullopt},
      {24, std::nullopt, true, 24},   {24, true, false, std::nullopt},  // both at once
      {std::nullopt, false, false, std::nullopt}, {0, false, false, std::nullopt},
      {169, false, false, std::nullopt},
  };
  for (const auto& c : cases) {
    auto life = invites::lifetime(c.hours, c.unlimited);
    EXPECT_EQ(life.ok, c.ok) << c.hours.value_or(-1);
    // For a refused request only ok is checked, so the value left in hours is not part of the
    // rule.
    if (c.ok) EXPECT_EQ(life.hours, c.expected);
  }
}

TEST(InviteRules, CodesAreTenUnambiguousCharactersAndPastedCodesAreCleaned) {
  std::set<std::string> seen;
  // The codes differ on each run, so this samples 200 of them. A single repeat would make the set
  // smaller than 200 and fail the size check below.
  for (int i = 0; i < 200; ++i) {
    auto code = invites::newCode();
    ASSERT_EQ(code.size(), 10u);
    EXPECT_EQ(code.find_first_of("0O1lI"), std::string::npos) << code;
    seen.insert(code);
  }
  EXPECT_EQ(seen.size(), 200u);
  // Blanks and leading slashes are removed, but the case of the letters is kept.
  EXPECT_EQ(invites::normaliseCode("  //abcDEF12 "), "abcDEF12");
  EXPECT_EQ(invites::normaliseCode("my-server_1"), "my-server_1");
  // A blank or quote inside the code makes the whole result empty; the character is not just cut
  // out.
  EXPECT_EQ(invites::normaliseCode("a b"), "");
  EXPECT_EQ(invites::normaliseCode("abc' OR 1=1"), "");
}

TEST(EmojiNames, AreTwoToThirtyTwoWordCharacters) {
  EXPECT_EQ(admin::cleanEmojiName("  party_cat "), "party_cat");
  // The last name has 33 characters, one over the limit, and "ümlaut" fails because its first
  // letter is outside ASCII.
  for (const char* bad : {"x", "has space", "dash-ed", "ümlaut", "", "abcdefghijabcdefghijabcdefghijabc"})
    EXPECT_FALSE(admin::cleanEmojiName(bad)) << bad;
}

TEST(CommandText, InvocationNeedsTheSlashAndThePickedName) {
  // The name is compared without regard to case, and rest starts after the blank that follows it.
  EXPECT_EQ(admin::parseInvocation("/Roll 2d6", "roll").rest, "2d6");
  EXPECT_EQ(admin::parseInvocation("  /shrug  ", "shrug").problem, admin::InvocationProblem::None);
  EXPECT_EQ(admin::parseInvocation("roll 2d6", "roll").problem, admin::InvocationProblem::Format);
  // A slash with no name after it is a format problem, not a mismatch.
  EXPECT_EQ(admin::parseInvocation("/", "roll").problem, admin::InvocationProblem::Format);
  EXPECT_EQ(admin::parseInvocation("/rol 2d6", "roll").problem, admin::InvocationProblem::NameMismatch);
  // The whole word has to match, so starting with the picked name is not enough.
  EXPECT_EQ(admin::parseInvocation("/rollx", "roll").problem, admin::InvocationProblem::NameMismatch);
}

// The result is the id of the member and the text left after the match. Both members can be
// matched by a name that starts with "bob", so the cases show how the choice between them is made.
TEST(CommandText, MembersAreFoundByTokenOrAnyNameWithTheLongestMatchWinning) {
  const std::vector<admin::MemberNames> members{
      {"11111111-1111-4111-8111-111111111111", {"bob", "Bob"}},
      {"22222222-2222-4222-8222-222222222222", {"bobby", "Bob Stone", "Stoney"}},
  };
  using P = std::pair<std::string, std::string>;
  EXPECT_EQ(admin::takeMember("<@22222222-2222-4222-8222-222222222222> 10 spam", members),
            (P{"22222222-2222-4222-8222-222222222222", "10 spam"}));
  EXPECT_EQ(admin::takeMember("@bob 5", members), (P{"11111111-1111-4111-8111-111111111111", "5"}));
  // "Bob" of the first member also fits here and ends at a blank, but "Bob Stone" is longer and
  // wins. Taking the first match would leave "Stone 5 too loud" as the rest.
  EXPECT_EQ(admin::takeMember("@Bob Stone 5 too loud", members),
            (P{"22222222-2222-4222-8222-222222222222", "5 too loud"}));
  // The @ may be left out and case is ignored; with nothing after the name the rest is empty.
  EXPECT_EQ(admin::takeMember("STONEY", members), (P{"22222222-2222-4222-8222-222222222222", ""}));
  EXPECT_FALSE(admin::takeMember("@bo 5", members));  // a name must end at a blank
  // A well-formed token whose id is not in the list finds nobody.
  EXPECT_FALSE(admin::takeMember("<@33333333-3333-4333-8333-333333333333>", members));
  EXPECT_FALSE(admin::takeMember("<@&11111111-1111-4111-8111-111111111111>", members));  // a role token
}

TEST(CommandText, DiceAndWholeNumbersStayWithinTheirRanges) {
  // Empty text stands for one six-sided die.
  auto d = admin::parseDice("");
  ASSERT_TRUE(d);
  EXPECT_EQ(d->count, 1);
  EXPECT_EQ(d->sides, 6);
  d = admin::parseDice("3D20");
  ASSERT_TRUE(d);
  EXPECT_EQ(d->count, 3);
  EXPECT_EQ(d->sides, 20);
  // These are too many or too few dice, too few or too many sides, a wrong separator, a missing
  // number, a sign and trailing text.
  for (const char* bad : {"21d6", "0d6", "d1", "d1001", "2x6", "d", "-1d6", "2d6+1"})
    EXPECT_FALSE(admin::parseDice(bad)) << bad;
  EXPECT_EQ(admin::parseWhole("40320", 1, 40320), 40320);
  EXPECT_FALSE(admin::parseWhole("40321", 1, 40320));
  EXPECT_FALSE(admin::parseWhole("1e3", 1, 40320));
  // This number does not fit in 64 bits, so it must be refused and not wrap round into the range.
  EXPECT_FALSE(admin::parseWhole("99999999999999999999", 1, 40320));
}
