#pragma once
#include <QWebEngineUrlSchemeHandler>
#include <string>

#include "assets/content_table.h"

namespace vesmoro::assets {

/// Serves the embedded client under vesmoro-app://app.
class SchemeHandler : public QWebEngineUrlSchemeHandler {
 public:
  SchemeHandler(const ContentTable& table, std::string policy, QObject* parent = nullptr);
  void requestStarted(QWebEngineUrlRequestJob* job) override;

 private:
  const ContentTable& table_;
  std::string policy_;
};

/// Registers the scheme with the web engine; must run before the application
/// object exists.
void register_content_scheme();

}  // namespace vesmoro::assets
