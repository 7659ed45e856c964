#include "auth/legal.h"

namespace vesmoro::auth {

const std::vector<LegalDocument>& legalDocuments() {
  static const std::vector<LegalDocument> docs{
      {"terms-of-service", "2026-01", "Terms of Service",
       "The rules for using this community service and what you agree to by creating an account.", true,
       "By creating an account you agree to use this service lawfully, to respect other members, and not to "
       "post content you have no right to share. The operators of this service may remove content or suspend "
       "accounts that break these terms. The service is provided as is, without warranty."},
      {"privacy-policy", "2026-01", "Privacy Policy",
       "What this service stores about you and why.", true,
       "This service stores your account details (user name, e-mail address, display name and a hash of your "
       "password), the messages and files you post, and the devices you sign in from (user agent and network "
       "address) so that you can review and end your sessions. It is not shared with third parties."},
      {"community-guidelines", "2026-01", "Community Guidelines",
       "How we expect members to treat each other.", false,
       "Be kind, stay on topic, no harassment, no spam. Server owners may set further rules for their servers."},
  };
  return docs;
}

nlohmann::json legalCatalogJson() {
  auto list = nlohmann::json::array();
  for (const auto& d : legalDocuments()) {
    list.push_back({{"slug", d.slug},
                    {"version", d.version},
                    {"title", d.title},
                    {"summary", d.summary},
                    {"requiredForRegistration", d.requiredForRegistration},
                    {"content", d.content}});
  }
  return {{"documents", list}};
}

std::vector<std::string> missingRequiredDocuments(const nlohmann::json& accepted) {
  std::vector<std::string> missing;
  for (const auto& d : legalDocuments()) {
    if (!d.requiredForRegistration) continue;
    bool found = false;
    if (accepted.is_array()) {
      for (const auto& a : accepted) {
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
