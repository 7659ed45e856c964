/*
 * Checks the rules for chat content and layout: mentions, names, emoji, polls, reactions, ordering
 * and rate limits. The functions are called directly with small literal inputs, and times are
 * passed in as numbers, so no test waits or needs a database. Mentions go through two steps, a
 * scan that only reads the text and a resolve that applies membership and permissions. Some
 * functions change their argument in place, which the poll tests rely on.
 */
#include <gtest/gtest.h>

#include "chat/mentions.h"
#include "chat/ordering.h"
#include "chat/rate_limit.h"
#include "chat/tallies.h"
#include "chat/text_rules.h"

using namespace vesmoro::chat;

namespace {
const std::string kA = "aaaaaaaa-aaaa-4aaa-8aaa-aaaaaaaaaaaa";
const std::string kB = "bbbbbbbb-bbbb-4bbb-8bbb-bbbbbbbbbbbb";
const std::string kR = "cccccccc-cccc-4ccc-8ccc-cccccccccccc";
}  // namespace

TEST(Mentions, ScanFindsOnlyWellFormedTokens) {
  // The three tokens that must be skipped have a name in place of an id, a blank before the
  // closing bracket and an id that is one character short.
  auto t = scanMentions("hi <@" + kA + "> and <@&" + kR + "> but not <@bob> or <@" + kB +
                        " > or <@&" + kA.substr(1) + ">");
  EXPECT_EQ(t.userIds, std::set<std::string>{kA});
  EXPECT_EQ(t.roleIds, std::set<std::string>{kR});
  EXPECT_FALSE(t.everyone);
}

TEST(Mentions, BroadcastWordsStandAlone) {
  // A letter or a second @ in front, or a letter or underscore behind, stops the word from
  // counting. Brackets, blanks and an exclamation mark do not, and case is ignored.
  struct Case {
    const char* text;
    bool everyone, here;
  } cases[] = {{"@everyone look", true, false}, {"(@HERE)", false, true},
               {"mail@everyone.com", false, false}, {"@@here", false, false},
               {"@everyones", false, false},        {"@here_now", false, false},
               {"x @Everyone!", true, false}};
  for (const auto& c : cases) {
    auto t = scanMentions(c.text);
    EXPECT_EQ(t.everyone, c.everyone) << c.text;
    EXPECT_EQ(t.here, c.here) << c.text;
  }
}

TEST(Mentions, ResolveKeepsMembersAndAllowedRolesOnly) {
  auto tokens = scanMentions("<@" + kA + "> <@" + kB + "> <@&" + kR + "> @everyone");
  // Only kA counts as a member, and neither the role nor everyone may be mentioned, so kA alone is
  // left of the four tokens.
  MentionScope scope{[](const std::string& id) { return id == kA; },
                     [](const std::string&) { return false; }, false};
  auto r = resolveMentions(tokens, scope);
  EXPECT_EQ(r.userIds, std::set<std::string>{kA});
  EXPECT_TRUE(r.roleIds.empty());
  EXPECT_FALSE(r.everyone);
  // The same tokens are resolved again under wider permissions, which shows that the scan had
  // dropped nothing.
  scope.mayMentionRole = [](const std::string& id) { return id == kR; };
  scope.mayMentionEveryone = true;
  r = resolveMentions(tokens, scope);
  EXPECT_EQ(r.roleIds, std::set<std::string>{kR});
  EXPECT_TRUE(r.everyone);
}

TEST(TextRules, NamesAndVanityCodes) {
  EXPECT_EQ(cleanName("  general  ", 100), "general");
  EXPECT_FALSE(cleanName("   ", 100));
  // Blanks at the ends are trimmed, but a line break inside the name refuses it.
  EXPECT_FALSE(cleanName("two\nlines", 100));
  EXPECT_TRUE(cleanName(std::string(100, 'x'), 100));
  EXPECT_FALSE(cleanName(std::string(101, 'x'), 100));
  // 100 two-byte letters are 100 characters, not 200.
  std::string turkish;
  for (int i = 0; i < 100; ++i) turkish += "ş";
  EXPECT_TRUE(cleanName(turkish, 100));

  EXPECT_EQ(normaliseVanity("  My-Club "), "my-club");
  EXPECT_EQ(checkVanity("ab"), VanityProblem::Length);
  EXPECT_EQ(checkVanity(std::string(33, 'a')), VanityProblem::Length);
  EXPECT_EQ(checkVanity("my club"), VanityProblem::Format);
  // The word is well formed and long enough, so only the reserved list can refuse it.
  EXPECT_EQ(checkVanity("api"), VanityProblem::Reserved);
  EXPECT_EQ(checkVanity("my_club-2"), VanityProblem::None);

  EXPECT_TRUE(isUnicodeEmoji("👍"));
  // The thumb and its skin tone are two code points but count as one emoji.
  EXPECT_TRUE(isUnicodeEmoji("👍🏽"));
  EXPECT_FALSE(isUnicodeEmoji("ok"));
  EXPECT_FALSE(isUnicodeEmoji(""));
  EXPECT_FALSE(isUnicodeEmoji("👍 x"));
  // The percent sign and the underscore are wildcards in LIKE. The backslash that escapes them has
  // to be escaped as well, or a trailing one would swallow the character after it.
  EXPECT_EQ(likeEscape("50%_a\\"), "50\\%\\_a\\\\");
}

TEST(Polls, DraftLimits) {
  PollDraft ok{"  Lunch? ", {" pizza ", "soup"}, false, 24};
  // normalisePoll trims the draft in place, so the checks below read the changed object.
  ASSERT_TRUE(normalisePoll(ok));
  EXPECT_EQ(ok.question, "Lunch?");
  EXPECT_EQ(ok.options[0], "pizza");
  // Each row breaks one rule: one option, nine options, two options equal after trimming, an empty
  // option, an empty question, 201 and 81 characters, and a last field of 2 where 24 passed above.
  PollDraft cases[] = {
      {"q", {"only"}, false, std::nullopt},
      {"q", {"a", "b", "c", "d", "e", "f", "g", "h", "i"}, false, std::nullopt},
      {"q", {"a", " a "}, false, std::nullopt},
      {"q", {"a", ""}, false, std::nullopt},
      {"", {"a", "b"}, false, std::nullopt},
      {std::string(201, 'q'), {"a", "b"}, false, std::nullopt},
      {"q", {"a", std::string(81, 'b')}, false, std::nullopt},
      {"q", {"a", "b"}, false, 2},
  };
  for (auto& c : cases) EXPECT_FALSE(normalisePoll(c)) << c.question << " " << c.options.size();
}

TEST(Polls, TallyAndVoting) {
  std::vector<std::pair<std::string, std::string>> options{{"o1", "A"}, {"o2", "B"}, {"o3", "C"}};
  std::vector<PollVote> votes{{"o1", "u1"}, {"o2", "u1"}, {"o2", "u2"}, {"gone", "u3"}};
  // The third argument is the viewer, u2, who voted only for o2; votedByCurrentUser depends on it.
  auto t = tallyPoll(options, votes, "u2");
  EXPECT_EQ(t.options[0].voteCount, 1);
  EXPECT_EQ(t.options[1].voteCount, 2);
  EXPECT_EQ(t.options[2].voteCount, 0);
  EXPECT_FALSE(t.options[0].votedByCurrentUser);
  EXPECT_TRUE(t.options[1].votedByCurrentUser);
  EXPECT_EQ(t.totalVoters, 2);  // u1 voted twice; a vote for a missing option counts nothing

  // With a single choice a new vote replaces the old one, and voting for the same option again
  // takes it back. With several choices each vote switches just its own option.
  EXPECT_EQ(applyVote(false, {"o1"}, "o2"), std::set<std::string>{"o2"});
  EXPECT_EQ(applyVote(false, {"o1"}, "o1"), std::set<std::string>{});
  EXPECT_EQ(applyVote(true, {"o1"}, "o2"), (std::set<std::string>{"o1", "o2"}));
  EXPECT_EQ(applyVote(true, {"o1", "o2"}, "o1"), std::set<std::string>{"o2"});
}

TEST(Reactions, GroupedInFirstUseOrder) {
  // Kind and key together form a group, so the custom reaction with the same key stays apart from
  // the unicode one. The first group keeps its place although its second reaction comes after
  // another emoji.
  auto g = groupReactions({{"unicode", "👍", "u1"},
                           {"unicode", "🎉", "u2"},
                           {"unicode", "👍", "u2"},
                           {"custom", "👍", "u3"}},
                          "u2");
  ASSERT_EQ(g.size(), 3u);
  EXPECT_EQ(g[0].key, "👍");
  EXPECT_EQ(g[0].count, 2);
  EXPECT_TRUE(g[0].reactedByCurrentUser);
  EXPECT_EQ(g[1].key, "🎉");
  EXPECT_EQ(g[2].kind, "custom");
  EXPECT_FALSE(g[2].reactedByCurrentUser);
}

TEST(Ordering, LayoutMustCoverEverything) {
  std::set<std::string> cats{"c1"}, chans{"t1", "t2"};
  using L = std::vector<LayoutItem>;
  // A channel may stand outside any category, as t2 does here.
  EXPECT_TRUE(isCompleteLayout(cats, chans, L{{"c1", {}, 0}}, L{{"t1", "c1", 0}, {"t2", {}, 1}}));
  EXPECT_FALSE(isCompleteLayout(cats, chans, L{{"c1", {}, 0}}, L{{"t1", "c1", 0}}));
  // The number of channels is right, but t1 appears twice and t2 not at all, so comparing sizes
  // would not be enough.
  EXPECT_FALSE(isCompleteLayout(cats, chans, L{{"c1", {}, 0}}, L{{"t1", "c1", 0}, {"t1", {}, 1}}));
  // The layouts from here on fail for an unknown category, a category left out and a negative
  // position.
  EXPECT_FALSE(isCompleteLayout(cats, chans, L{{"c1", {}, 0}}, L{{"t1", "zz", 0}, {"t2", {}, 1}}));
  EXPECT_FALSE(isCompleteLayout(cats, chans, L{}, L{{"t1", {}, 0}, {"t2", {}, 1}}));
  EXPECT_FALSE(isCompleteLayout(cats, chans, L{{"c1", {}, -1}}, L{{"t1", {}, 0}, {"t2", {}, 1}}));
}

TEST(Ordering, RoleReorderRespectsRank) {
  // The numbers are ranks, and the lists passed to reorderRoles run from the highest role to the
  // lowest.
  std::vector<RoleSlot> roles{{"top", 3}, {"mid", 2}, {"low", 1}};
  Actor mid{false, bit(Perm::ManageRoles), 2};
  auto swapLow = reorderRoles(roles, {"top", "low", "mid"}, mid);
  EXPECT_EQ(swapLow.problem, ReorderProblem::Forbidden);  // would move its own role
  Actor top{false, bit(Perm::ManageRoles), 3};
  auto ok = reorderRoles(roles, {"top", "low", "mid"}, top);
  ASSERT_EQ(ok.problem, ReorderProblem::None);
  // Of three roles the second in the list gets position 2 and the last gets 1, so low and mid have
  // swapped.
  EXPECT_EQ(ok.positions["low"], 2);
  EXPECT_EQ(ok.positions["mid"], 1);
  // The actor's own role would drop to second place, which its rank does not allow.
  EXPECT_EQ(reorderRoles(roles, {"low", "top", "mid"}, top).problem, ReorderProblem::Forbidden);
  EXPECT_EQ(reorderRoles(roles, {"top", "mid"}, top).problem, ReorderProblem::Invalid);
  // The length is right but mid is repeated and low is missing.
  EXPECT_EQ(reorderRoles(roles, {"top", "mid", "mid"}, top).problem, ReorderProblem::Invalid);
  // An owner may choose any order, even with no permissions and rank 0.
  EXPECT_EQ(reorderRoles(roles, {"low", "mid", "top"}, Actor{true, 0, 0}).problem,
            ReorderProblem::None);
}

TEST(RateLimits, WindowAndSlowmode) {
  RateLimiter lim(2, 5000);
  EXPECT_FALSE(lim.hit("u", 0));
  EXPECT_FALSE(lim.hit("u", 1000));
  // The wait is 5000 minus 1500, so 3500 ms, rounded up to 4 whole seconds.
  EXPECT_EQ(lim.hit("u", 1500), 4);  // the first event leaves the window at 5000
  EXPECT_FALSE(lim.hit("other", 1500));
  // The event at 0 has just left the window. The refused hit at 1500 was not recorded, or it would
  // fill the window together with the one at 1000.
  EXPECT_FALSE(lim.hit("u", 5000));
  // A slowmode of 0 seconds never makes anyone wait.
  EXPECT_EQ(slowmodeWait(0, 0, 1), 0);
  EXPECT_EQ(slowmodeWait(30, 0, 18000), 12);
  // The 999 ms that remain round up to 1 second; a result of 0 would mean that the wait is over.
  EXPECT_EQ(slowmodeWait(30, 0, 29001), 1);
  EXPECT_EQ(slowmodeWait(30, 0, 30000), 0);
}
