#pragma once
// Poll rules and tallies, and the grouping of reactions into counted entries.
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace vesmoro::chat {

/// A poll as asked for by the composer, before it is stored.
struct PollDraft {
  std::string question;
  std::vector<std::string> options;
  bool multipleChoice = false;
  std::optional<int> durationHours;
};

/// Trims the texts and checks the limits: 1..200 characters of question,
/// 2..8 distinct options of 1..80 characters, a duration from the fixed list.
bool normalisePoll(PollDraft& draft);

struct PollOptionTally {
  std::string id;
  std::string label;
  int voteCount = 0;
  bool votedByCurrentUser = false;
};

struct PollVote {
  std::string optionId;
  std::string userId;
};

struct PollTally {
  std::vector<PollOptionTally> options;
  int totalVoters = 0;
};

/// Counts votes per option (in option order) and distinct voters.
PollTally tallyPoll(const std::vector<std::pair<std::string, std::string>>& options,
                    const std::vector<PollVote>& votes, const std::string& currentUserId);

/// The user's votes after choosing an option: a chosen option is taken back;
/// in a single-choice poll a new choice replaces the old one.
std::set<std::string> applyVote(bool multipleChoice, const std::set<std::string>& current,
                                const std::string& optionId);

/// One stored reaction of one user.
struct ReactionRow {
  std::string kind;  // "unicode" or "custom"
  std::string key;   // the emoji, or the custom emoji id
  std::string userId;
};

struct ReactionEntry {
  std::string kind;
  std::string key;
  int count = 0;
  bool reactedByCurrentUser = false;
};

/// Groups reactions by emoji, in the order each emoji was first used.
std::vector<ReactionEntry> groupReactions(const std::vector<ReactionRow>& rows,
                                          const std::string& currentUserId);

}  // namespace vesmoro::chat
