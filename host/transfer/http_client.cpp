#include "transfer/http_client.h"

#include <QEventLoop>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslSocket>
#include <QTimer>
#include <algorithm>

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

namespace {

// A request body made of parts read in place; random access, so the network
// client knows its size and reads it as it sends.
class PartsDevice : public QIODevice {
 public:
  explicit PartsDevice(const std::vector<std::string_view>& parts) : parts_(parts) {
    for (auto part : parts_) size_ += static_cast<qint64>(part.size());
  }
  bool isSequential() const override { return false; }
  qint64 size() const override { return size_; }

 protected:
  qint64 readData(char* data, qint64 max) override {
    qint64 at = pos(), done = 0, start = 0;
    for (auto part : parts_) {
      qint64 end = start + static_cast<qint64>(part.size());
      if (at < end && done < max) {
        qint64 n = std::min(end - at, max - done);
        std::copy_n(part.data() + (at - start), n, data + done);
        done += n;
        at += n;
      }
      start = end;
    }
    return done;
  }
  qint64 writeData(const char*, qint64) override { return -1; }

 private:
  std::vector<std::string_view> parts_;
  qint64 size_ = 0;
};

HttpResponse finish(HttpClient& client, QNetworkReply* reply, const std::atomic<bool>* abort);

}  // namespace

HttpResponse send_request(HttpClient& client, const QUrl& url, const QByteArray& method,
                          const std::vector<std::string_view>& parts,
                          const QList<QPair<QByteArray, QByteArray>>& headers, const std::atomic<bool>* abort) {
  QNetworkRequest request(url);
  for (const auto& [name, value] : headers) request.setRawHeader(name, value);
  auto* body = new PartsDevice(parts);
  body->open(QIODevice::ReadOnly);
  QNetworkReply* reply = client.manager->sendCustomRequest(request, method, body);
  body->setParent(reply);  // read until the reply is done with it
  return finish(client, reply, abort);
}

HttpResponse send_request(HttpClient& client, const QUrl& url, const QByteArray& method, const QByteArray& body,
                          const QList<QPair<QByteArray, QByteArray>>& headers, const std::atomic<bool>* abort) {
  QNetworkRequest request(url);
  for (const auto& [name, value] : headers) request.setRawHeader(name, value);
  return finish(client, client.manager->sendCustomRequest(request, method, body), abort);
}

namespace {

HttpResponse finish(HttpClient& client, QNetworkReply* reply, const std::atomic<bool>* abort) {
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

}  // namespace

}  // namespace vesmoro::transfer
