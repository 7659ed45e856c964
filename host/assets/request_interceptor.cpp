/*
 * Checks requests of the web engine against the content policy: the resource type becomes a
 * LoadKind, the URL is reduced to scheme, host and port, and is_load_allowed decides. The policy
 * is built once, at construction, and then reused for each request.
 */
#include "assets/request_interceptor.h"

namespace vesmoro::assets {

LoadKind load_kind(QWebEngineUrlRequestInfo::ResourceType type) {
  using T = QWebEngineUrlRequestInfo;
  switch (type) {
    case T::ResourceTypeMainFrame:
    case T::ResourceTypeNavigationPreloadMainFrame: return LoadKind::Document;
    case T::ResourceTypeSubFrame:
    case T::ResourceTypeNavigationPreloadSubFrame: return LoadKind::Frame;
    case T::ResourceTypeStylesheet: return LoadKind::Style;
    case T::ResourceTypeScript: return LoadKind::Script;
    case T::ResourceTypeImage:
    case T::ResourceTypeFavicon: return LoadKind::Image;
    case T::ResourceTypeFontResource: return LoadKind::Font;
    case T::ResourceTypeMedia: return LoadKind::Media;
    case T::ResourceTypeWorker:
    case T::ResourceTypeSharedWorker:
    case T::ResourceTypeServiceWorker: return LoadKind::Worker;
    // Script-driven requests, pings, policy reports, prefetches and sockets all fall under
    // connect-src.
    case T::ResourceTypeXhr:
    case T::ResourceTypePing:
    case T::ResourceTypeCspReport:
    case T::ResourceTypePrefetch:
    case T::ResourceTypeWebSocket: return LoadKind::Connect;
    case T::ResourceTypeObject:
    case T::ResourceTypePluginResource: return LoadKind::Object;
    default: return LoadKind::Other;
  }
}

RequestInterceptor::RequestInterceptor(PolicyConfig config, QObject* parent)
    : QWebEngineUrlRequestInterceptor(parent), config_(std::move(config)), policy_(build_policy(config_)) {}

void RequestInterceptor::interceptRequest(QWebEngineUrlRequestInfo& info) {
  const QUrl url = info.requestUrl();
  // Scheme and host are lowered because the matching compares them exactly with lowered sources;
  // port(-1) yields the "no port" value UrlParts expects.
  UrlParts parts{url.scheme().toLower().toStdString(), url.host().toLower().toStdString(), url.port(-1)};
  // An allowed request is left untouched.
  if (!is_load_allowed(policy_, config_, load_kind(info.resourceType()), parts)) info.block(true);
}

}  // namespace vesmoro::assets
