#pragma once
#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace vesmoro::auth {

struct LegalSection {
  std::string title;
  std::vector<std::string> paragraphs;
  std::vector<std::string> bullets;
};

struct LegalDocument {
  std::string slug;
  std::string version;
  std::string title;
  std::string summary;
  /// A short label shown above the title when the text is read.
  std::string eyebrow;
  /// ISO 8601 date of the current version; the screens show it as the version.
  std::string updatedAt;
  bool requiredForRegistration;
  std::vector<LegalSection> sections;
};

/// The documents this service publishes, in display order.
const std::vector<LegalDocument>& legalDocuments();
/// {documents: [...]} as the catalogue call answers it.
nlohmann::json legalCatalogJson();
/// Slugs of required documents whose current version is not in `accepted`
/// (a list of {slug, version} objects).
std::vector<std::string> missingRequiredDocuments(const nlohmann::json& accepted);

}  // namespace vesmoro::auth
