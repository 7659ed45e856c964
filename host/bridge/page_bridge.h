#pragma once
#include <QObject>
#include <QString>
#include <QUrl>
#include <functional>

#include "bridge/byte_staging.h"
#include "bridge/catalogue.h"
#include "bridge/event_hub.h"

namespace vesmoro::bridge {

/// The host end of window.__VESMORO_HOST__, published to the page over Qt
/// WebChannel. A call carries the page's token (known only to the script the
/// host injects into its own top frame) and is answered through `replied`.
class PageBridge : public QObject {
  Q_OBJECT
 public:
  PageBridge(std::function<QUrl()> page_url, QObject* parent = nullptr);

  void set_catalogue(const Catalogue* catalogue) { catalogue_ = catalogue; }
  const QString& token() const { return token_; }
  EventHub& events() { return events_; }
  /// Emits a host event to the page's listeners; callable from any thread.
  void emit_event(const std::string& event, const Json& payload);
  /// Sends one message on a page channel; callable from any thread.
  void send_to_channel(long long channel, const Json& message);

  /// Called by the page: one command with its arguments as JSON text.
  Q_INVOKABLE void invoke(const QString& token, double call_id, const QString& command, const QString& args_json);

  /// Called by the page ahead of a call with a large byte array: the bytes
  /// arrive as base64 pieces (see ByteStaging). Each answers once handled,
  /// so the page never has more than a piece or two on its way.
  Q_INVOKABLE double openBytes(const QString& token, double size);
  Q_INVOKABLE bool appendBytes(const QString& token, double id, const QString& base64);
  Q_INVOKABLE void dropBytes(const QString& token, double id);

 signals:
  void replied(double callId, bool ok, const QString& json);
  void channelMessage(double channel, const QString& json);

 private:
  void answer(double call_id, const Outcome& outcome);

  std::function<QUrl()> page_url_;
  QString token_;
  EventHub events_;
  const Catalogue* catalogue_ = nullptr;
  ByteStaging staging_;
};

/// The script injected before any page script: qwebchannel.js and the bridge
/// object, bound to `token`.
QString bridge_script(const QString& token);

/// The text of a JSON value, with invalid UTF-8 replaced rather than thrown on.
QString json_text(const Json& value);

}  // namespace vesmoro::bridge
