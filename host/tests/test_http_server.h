/*
 * Gathers the bytes of a connection until the header block and the body length it announces are
 * in, then stores the request, writes one reply and closes the connection. A test sets status and
 * body before a call and reads requests after it.
 */
#pragma once
// A one-thread HTTP server for transfer tests: records each request and
// answers with a fixed status and body. It is served by whatever event loop
// runs, including the client's own wait loop.
#include <QByteArray>
#include <QTcpServer>
#include <QTcpSocket>
#include <QVector>

namespace vesmoro::testing {

struct RecordedRequest {
  QByteArray method;
  QByteArray path;
  QByteArray headers;
  QByteArray body;
};

class TestHttpServer : public QObject {
 public:
  TestHttpServer() {
    // Port 0 lets the system pick a free port, which url() then reads back.
    server_.listen(QHostAddress::LocalHost, 0);
    connect(&server_, &QTcpServer::newConnection, this, [this] {
      while (QTcpSocket* socket = server_.nextPendingConnection()) {
        // Shared by the readyRead signals of one connection, since a request may arrive in several
        // parts.
        auto* buffer = new QByteArray;
        connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
          buffer->append(socket->readAll());
          int end = buffer->indexOf("\r\n\r\n");
          if (end < 0) return;
          QByteArray head = buffer->left(end);
          qsizetype length = 0;
          for (const QByteArray& line : head.split('\n')) {
            // 15 is the length of the header name with its colon; trimmed() removes the space and
            // the \r left by splitting at \n. Without this header the length stays 0.
            if (line.toLower().startsWith("content-length:")) length = line.mid(15).trimmed().toLongLong();
          }
          // The 4 counts the \r\n\r\n that ends the headers.
          if (buffer->size() < end + 4 + length) return;
          QList<QByteArray> first = head.left(head.indexOf("\r\n")).split(' ');
          requests.push_back({first.value(0), first.value(1), head, buffer->mid(end + 4, length)});
          QByteArray reply = "HTTP/1.1 " + QByteArray::number(status) + " X\r\nContent-Length: " +
                             QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
          socket->write(reply);
          socket->disconnectFromHost();
          delete buffer;
        });
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
      }
    });
  }
  QString url(const QString& path = "/") const {
    return QString("http://127.0.0.1:%1%2").arg(server_.serverPort()).arg(path);
  }

  // Read when a reply is written, so a test may change it between calls.
  int status = 200;
  QByteArray body;
  QVector<RecordedRequest> requests;

 private:
  QTcpServer server_;
};

}  // namespace vesmoro::testing
