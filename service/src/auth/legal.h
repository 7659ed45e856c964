#pragma once
#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace vesmoro::auth {

struct LegalDocument {
  std::string slug;
  std::string version;
  std::string title;
  std::string summary;
  bool requiredForRegistration;
  std::string content;
};

/// The documents this service publishes, in display order.
const std::vector<LegalDocument>& legalDocuments();
/// {documents: [...]} as the catalogue call answers it.
nlohmann::json legalCatalogJson();
/// Slugs of required documents whose current version is not in `accepted`
/// (a list of {slug, version} objects).
std::vector<std::string> missingRequiredDocuments(const nlohmann::json& accepted);

}  // namespace vesmoro::auth
