#pragma once
#include <QByteArray>
#include <QList>
#include <QNetworkAccessManager>
#include <QPair>
#include <QUrl>
#include <atomic>
#include <memory>
#include <string_view>
#include <vector>

namespace vesmoro::transfer {

/// A fresh HTTP client for one request; nothing is shared between calls.
/// With `accept_local_dev_certificates` on, an https URL whose host is a local
/// development host may present an invalid certificate. Null when https is
/// asked for and no TLS backend is available.
struct HttpClient {
  std::unique_ptr<QNetworkAccessManager> manager;
  bool ignore_certificate_errors = false;
};
std::unique_ptr<HttpClient> build_local_aware_http_client(const QUrl& url, bool accept_local_dev_certificates);

struct HttpResponse {
  bool transport_ok = false;  // an HTTP status arrived
  int status = 0;
  bool body_ok = false;       // the whole body arrived
  QByteArray body;
};

/// Sends one request and waits for the whole answer (the caller is a pool
/// thread, so a local event loop runs the client).
/// `abort`, when given, is polled: once set, the request stops as a transport failure.
HttpResponse send_request(HttpClient& client, const QUrl& url, const QByteArray& method, const QByteArray& body,
                          const QList<QPair<QByteArray, QByteArray>>& headers,
                          const std::atomic<bool>* abort = nullptr);

/// The same with a body read from `parts` in order, without joining them: a
/// large file is sent from where it lies. The parts must outlive the call.
HttpResponse send_request(HttpClient& client, const QUrl& url, const QByteArray& method,
                          const std::vector<std::string_view>& parts,
                          const QList<QPair<QByteArray, QByteArray>>& headers,
                          const std::atomic<bool>* abort = nullptr);

}  // namespace vesmoro::transfer
