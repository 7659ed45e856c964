#pragma once
#include <QObject>
#include <QString>
#include <QUrl>
#include <atomic>
#include <functional>
#include <set>
#include <vector>

#include "bridge/byte_staging.h"
#include "bridge/catalogue.h"
#include "bridge/event_hub.h"

namespace vesmoro::bridge {

/// The host end of window.__VESMORO_HOST__, published to the page over Qt
/// WebChannel. A call carries the page's token (known only to the script the
/// host injects into its own top frame) and the id of the document that made
/// it, and is answered through `replied`.
///
/// A reload starts a new document on the same transport, and its call and
/// channel ids start again at 1. So every reply and channel message names the
/// document it belongs to, and the first call of a new document (or the start
/// of a load) ends what the old one left: its listeners, its shortcuts and
/// notification listeners (through the reset hooks), its replies still due.
class PageBridge : public QObject {
  Q_OBJECT
 public:
  PageBridge(std::function<QUrl()> page_url, QObject* parent = nullptr);

  void set_catalogue(const Catalogue* catalogue) { catalogue_ = catalogue; }
  const QString& token() const { return token_; }
  EventHub& events() { return events_; }
  /// Emits a host event to the page's listeners; callable from any thread.
  void emit_event(const std::string& event, const Json& payload);
  /// Sends one message on a page channel; callable from any thread. A message
  /// still on its way when the document goes is dropped.
  void send_to_channel(long long channel, const Json& message);
  /// Runs `reset` on the main thread whenever the document goes (reload, crash,
  /// navigation): for command groups that keep the page's registrations.
  void on_page_reset(std::function<void()> reset) { resets_.push_back(std::move(reset)); }
  /// A load has started: the current document is gone.
  void end_page();

  /// Called by the page: one command with its arguments as JSON text.
  Q_INVOKABLE void invoke(const QString& token, const QString& page, double call_id, const QString& command,
                          const QString& args_json);

  /// Called by the page ahead of a call with a large byte array: the bytes
  /// arrive as base64 pieces (see ByteStaging). Each answers once handled,
  /// so the page never has more than a piece or two on its way.
  /// Staged bytes belong to their document: a new one starts without them.
  Q_INVOKABLE double openBytes(const QString& token, const QString& page, double size);
  Q_INVOKABLE bool appendBytes(const QString& token, const QString& page, double id, const QString& base64);
  Q_INVOKABLE void dropBytes(const QString& token, const QString& page, double id);

 signals:
  void replied(const QString& page, double callId, bool ok, const QString& json);
  void channelMessage(const QString& page, double channel, const QString& json);

 private:
  void answer(const QString& page, std::uint64_t generation, double call_id, const Outcome& outcome);
  /// True when `page` is the current document, making it so if it is new.
  bool admit(const QString& page);

  std::function<QUrl()> page_url_;
  QString token_;
  // The document being served; calls of retired ones are ignored. The
  // generation counts documents, for threads that cannot read the id.
  QString current_page_;
  std::set<QString> retired_pages_;
  std::atomic<std::uint64_t> generation_{0};
  std::vector<std::function<void()>> resets_;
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
