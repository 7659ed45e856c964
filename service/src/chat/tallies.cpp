/*
 * Holds the poll rules and the counting behind polls and reactions, working only on the values
 * passed in and keeping no state between calls. A draft is cleaned and checked before it is
 * stored; a later choice turns the user's present set of votes into the new set; stored votes and
 * reactions are then counted for display. Both counts also mark what the current user chose, so a
 * result is specific to one viewer.
 */
#include "chat/tallies.h"

#include <algorithm>
#include <array>

#include "chat/text_rules.h"

namespace vesmoro::chat {

bool normalisePoll(PollDraft& draft) {
  // The draft is changed in place, so after a false result some texts may already be trimmed.
  draft.question = trimText(draft.question);
  if (draft.question.empty() || charCount(draft.question) > 200) return false;
  if (draft.options.size() < 2 || draft.options.size() > 8) return false;
  for (auto& o : draft.options) {
    o = trimText(o);
    if (o.empty() || charCount(o) > 80 || hasControlChars(o, false)) return false;
  }
  // Two options with the same label could never be told apart by voters.
  std::set<std::string> seen(draft.options.begin(), draft.options.end());
  if (seen.size() != draft.options.size()) return false;
  constexpr std::array<int, 6> kDurations{1, 4, 8, 24, 72, 168};
  // A draft without a duration is accepted.
  if (draft.durationHours &&
      std::find(kDurations.begin(), kDurations.end(), *draft.durationHours) == kDurations.end())
    return false;
  return true;
}

PollTally tallyPoll(const std::vector<std::pair<std::string, std::string>>& options,
                    const std::vector<PollVote>& votes, const std::string& currentUserId) {
  PollTally t;
  std::set<std::string> voters;
  for (const auto& [id, label] : options) t.options.push_back({id, label, 0, false});
  for (const auto& v : votes) {
    auto it = std::find_if(t.options.begin(), t.options.end(),
                           [&](const PollOptionTally& o) { return o.id == v.optionId; });
    // A vote for an option not in the list counts nowhere, not even towards the voters.
    if (it == t.options.end()) continue;
    ++it->voteCount;
    if (v.userId == currentUserId) it->votedByCurrentUser = true;
    voters.insert(v.userId);
  }
  // Someone who picked two options adds two votes but one voter.
  t.totalVoters = static_cast<int>(voters.size());
  return t;
}

std::set<std::string> applyVote(bool multipleChoice, const std::set<std::string>& current,
                                const std::string& optionId) {
  if (current.count(optionId)) {
    // Taking back the only choice leaves an empty set, in single-choice polls too.
    auto next = current;
    next.erase(optionId);
    return next;
  }
  if (!multipleChoice) return {optionId};
  auto next = current;
  next.insert(optionId);
  return next;
}

std::vector<ReactionEntry> groupReactions(const std::vector<ReactionRow>& rows,
                                          const std::string& currentUserId) {
  std::vector<ReactionEntry> out;
  for (const auto& r : rows) {
    auto it = std::find_if(out.begin(), out.end(), [&](const ReactionEntry& e) {
      return e.kind == r.kind && e.key == r.key;
    });
    if (it == out.end()) {
      out.push_back({r.kind, r.key, 0, false});
      // push_back may move the elements and invalidate iterators, so it is taken again. The entry
      // starts at 0 because the shared increment below counts this row.
      it = out.end() - 1;
    }
    ++it->count;
    if (r.userId == currentUserId) it->reactedByCurrentUser = true;
  }
  return out;
}

}  // namespace vesmoro::chat
