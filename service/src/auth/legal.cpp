/*
 * Keeps the legal texts as a built-in table, renders them as JSON and works out which required
 * ones a registration has not accepted. Both functions read the same table, so the version a
 * client is shown is also the version it has to accept.
 */
#include "auth/legal.h"

namespace vesmoro::auth {

const std::vector<LegalDocument>& legalDocuments() {
  // Built on the first call and kept for the life of the process, so the returned reference stays
  // valid. Values are matched to LegalDocument's members by position. Changing a version here
  // makes acceptances of the old one stop counting in missingRequiredDocuments.
  static const std::vector<LegalDocument> docs{
      {"terms-of-service",
       "2026-01",
       "Terms of Service",
       "The rules for using this community service and what you agree to by creating an account.",
       "Terms",
       "2026-01-15",
       true,
       {{"Your account",
         {"By creating an account you agree to use this service lawfully and to keep your sign-in details to yourself."},
         {"One person per account.", "You are responsible for what is posted from your account."}},
        {"Content and conduct",
         {"Respect other members and do not post content you have no right to share."},
         {"No harassment, threats or spam.", "No illegal content."}},
        {"Enforcement",
         {"The operators of this service may remove content or suspend accounts that break these terms. The service "
          "is provided as is, without warranty."},
         {}}}},
      {"privacy-policy",
       "2026-01",
       "Privacy Policy",
       "What this service stores about you and why.",
       "Privacy",
       "2026-01-15",
       true,
       {{"What is stored",
         {"This service stores what it needs to run your account and your conversations."},
         {"Account details: user name, e-mail address, display name and a hash of your password.",
          "The messages and files you post.",
          "The devices you sign in from (user agent and network address), so that you can review and end your "
          "sessions."}},
        {"Sharing", {"Nothing is shared with third parties."}, {}}}},
      {"community-guidelines",
       "2026-01",
       "Community Guidelines",
       "How we expect members to treat each other.",
       "Community",
       "2026-01-15",
       false,
       {{"Be a good neighbour",
         {"Server owners may set further rules for their servers."},
         {"Be kind.", "Stay on topic.", "No harassment, no spam."}}}},
  };
  return docs;
}

nlohmann::json legalCatalogJson() {
  auto list = nlohmann::json::array();
  for (const auto& d : legalDocuments()) {
    auto sections = nlohmann::json::array();
    for (const auto& sec : d.sections)
      sections.push_back({{"title", sec.title}, {"paragraphs", sec.paragraphs}, {"bullets", sec.bullets}});
    list.push_back({{"slug", d.slug},
                    {"version", d.version},
                    {"title", d.title},
                    {"summary", d.summary},
                    {"eyebrow", d.eyebrow},
                    {"updatedAt", d.updatedAt},
                    {"requiredForRegistration", d.requiredForRegistration},
                    {"sections", sections}});
  }
  return {{"documents", list}};
}

// Matches on slug and version together. Given only {terms-of-service, 2026-01} it returns
// ["privacy-policy"]; community-guidelines is not required and so is not reported. Input that is
// not a list counts as nothing accepted, and unknown or repeated entries change nothing.
std::vector<std::string> missingRequiredDocuments(const nlohmann::json& accepted) {
  std::vector<std::string> missing;
  for (const auto& d : legalDocuments()) {
    if (!d.requiredForRegistration) continue;
    bool found = false;
    if (accepted.is_array()) {
      for (const auto& a : accepted) {
        // The is_string() tests must stay in front: operator[] on a const object needs the key to
        // exist, and value() with a null default screens out entries where it does not.
        if (a.is_object() && a.value("slug", nlohmann::json()).is_string() &&
            a.value("version", nlohmann::json()).is_string() && a["slug"] == d.slug && a["version"] == d.version)
          found = true;
      }
    }
    if (!found) missing.push_back(d.slug);
  }
  return missing;
}

}  // namespace vesmoro::auth
