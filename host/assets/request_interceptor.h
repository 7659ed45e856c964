#pragma once
#include <QWebEngineUrlRequestInterceptor>
#include <vector>

#include "assets/content_policy.h"

namespace vesmoro::assets {

/// Blocks every load the page's security policy blocks, so the policy holds
/// even where a meta policy cannot act (frame-ancestors, a page without it).
class RequestInterceptor : public QWebEngineUrlRequestInterceptor {
 public:
  RequestInterceptor(PolicyConfig config, QObject* parent = nullptr);
  void interceptRequest(QWebEngineUrlRequestInfo& info) override;

 private:
  PolicyConfig config_;
  std::vector<Directive> policy_;
};

LoadKind load_kind(QWebEngineUrlRequestInfo::ResourceType type);

}  // namespace vesmoro::assets
