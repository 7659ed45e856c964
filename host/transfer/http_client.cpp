#include "transfer/http_client.h"

#include <QEventLoop>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslSocket>
#include <QTimer>

#include "transfer/web_url.h"

namespace vesmoro::transfer {

std::unique_ptr<HttpClient> build_local_aware_http_client(const QUrl& url, bool accept_local_dev_certificates) {
  bool https = url.scheme() == "https";
  if (https && !QSslSocket::supportsSsl()) return nullptr;
  auto client = std::make_unique<HttpClient>();
  client->manager = std::make_unique<QNetworkAccessManager>();
  client->ignore_certificate_errors =
      accept_local_dev_certificates && https && is_local_dev_host(url.host().toStdString());
  return client;
}

HttpResponse send_request(HttpClient& client, const QUrl& url, const QByteArray& method, const QByteArray& body,
                          const QList<QPair<QByteArray, QByteArray>>& headers, const std::atomic<bool>* abort) {
  QNetworkRequest request(url);
  for (const auto& [name, value] : headers) request.setRawHeader(name, value);
  QNetworkReply* reply = client.manager->sendCustomRequest(request, method, body);
  if (client.ignore_certificate_errors) {
    QObject::connect(reply, &QNetworkReply::sslErrors, reply, [reply](const QList<QSslError>&) { reply->ignoreSslErrors(); });
  }
  QEventLoop loop;
  QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
  QTimer watch;
  if (abort) {
    QObject::connect(&watch, &QTimer::timeout, reply, [abort, reply] {
      if (abort->load()) reply->abort();
    });
    watch.start(100);
  }
  if (!reply->isFinished()) loop.exec();

  HttpResponse response;
  QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
  response.transport_ok = status.isValid();
  response.status = status.toInt();
  // Qt reports 4xx/5xx as errors too; those count as a delivered answer.
  bool http_error = reply->error() >= QNetworkReply::ContentAccessDenied && reply->error() <= QNetworkReply::UnknownServerError;
  response.body_ok = response.transport_ok && (reply->error() == QNetworkReply::NoError || http_error);
  response.body = reply->readAll();
  reply->deleteLater();
  return response;
}

}  // namespace vesmoro::transfer
