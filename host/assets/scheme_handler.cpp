/*
 * Connects the web engine's custom scheme to the embedded files: each job is checked for host and
 * method, answered through serve, and either failed or given a buffer to read from. The handler
 * keeps a reference to the content table, so the table must outlive it, and its own copy of the
 * policy text.
 */
#include "assets/scheme_handler.h"

#include <QBuffer>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>

#include "app/identity.h"
#include "assets/serving.h"

namespace vesmoro::assets {

SchemeHandler::SchemeHandler(const ContentTable& table, std::string policy, QObject* parent)
    : QWebEngineUrlSchemeHandler(parent), table_(table), policy_(std::move(policy)) {}

void SchemeHandler::requestStarted(QWebEngineUrlRequestJob* job) {
  const QUrl url = job->requestUrl();
  if (url.host() != "app") {
    job->fail(QWebEngineUrlRequestJob::UrlNotFound);
    return;
  }
  if (job->requestMethod() != "GET" && job->requestMethod() != "HEAD") {
    job->fail(QWebEngineUrlRequestJob::RequestDenied);
    return;
  }
  auto served = serve(table_, url.path().toStdString(), policy_);
  if (!served) {
    job->fail(QWebEngineUrlRequestJob::UrlNotFound);
    return;
  }
  // The engine reads the buffer after this method has returned, so it lives on the heap; the job
  // as parent deletes it when the job goes.
  auto* buffer = new QBuffer(job);
  buffer->setData(QByteArray::fromStdString(served->body));
  buffer->open(QIODevice::ReadOnly);
  job->reply(QByteArray::fromStdString(served->mime_type), buffer);
}

void register_content_scheme() {
  QWebEngineUrlScheme scheme(app::kContentScheme);
  // Host syntax gives the scheme's URLs a host part without a port, which the host check in
  // requestStarted relies on.
  scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
  scheme.setFlags(QWebEngineUrlScheme::SecureScheme | QWebEngineUrlScheme::CorsEnabled |
                  QWebEngineUrlScheme::LocalAccessAllowed);
  QWebEngineUrlScheme::registerScheme(scheme);
}

}  // namespace vesmoro::assets
