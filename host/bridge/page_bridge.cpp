/*
 * Carries calls from the page to the catalogue and brings replies, events and channel messages
 * back as signals. A call passes the token and document checks, is parsed, has its staged bytes
 * resolved and is then dispatched; its reply returns through answer(). Document state belongs to
 * the object's own thread, and the atomic generation lets work from other threads be matched to
 * the document it was meant for.
 */
#include "bridge/page_bridge.h"

#include <QFile>
#include <QPointer>
#include <QRandomGenerator>
#include <QThread>

namespace vesmoro::bridge {

QString json_text(const Json& value) {
  return QString::fromStdString(value.dump(-1, ' ', false, Json::error_handler_t::replace));
}

PageBridge::PageBridge(std::function<QUrl()> page_url, QObject* parent)
    : QObject(parent),
      page_url_(std::move(page_url)),
      events_([this](long long channel, const Json& message) {
        // The hub publishes on this object's thread, so current_page_ can be read here directly.
        // Channel ids travel as doubles because JavaScript numbers are doubles.
        emit channelMessage(current_page_, static_cast<double>(channel), json_text(message));
      }) {
  quint64 words[2];
  QRandomGenerator::system()->fillRange(words);
  token_ = QString::number(words[0], 16) + QString::number(words[1], 16);
}

void PageBridge::emit_event(const std::string& event, const Json& payload) {
  // On the owning thread listeners are reached before this returns; from elsewhere the event and
  // payload are copied into a queued call.
  if (QThread::currentThread() == thread()) {
    events_.publish(event, payload);
    return;
  }
  QMetaObject::invokeMethod(this, [this, event, payload] { events_.publish(event, payload); }, Qt::QueuedConnection);
}

void PageBridge::send_to_channel(long long channel, const Json& message) {
  QString text = json_text(message);
  QPointer<PageBridge> self(this);
  // Taken at the time of sending: a message sent at generation 3 is dropped if a reload has made
  // it 4 before the queued call runs.
  const std::uint64_t generation = generation_.load();
  QMetaObject::invokeMethod(
      this, [self, generation, channel, text] {
        if (self && self->generation_.load() == generation)
          emit self->channelMessage(self->current_page_, static_cast<double>(channel), text);
      },
      Qt::QueuedConnection);
}

void PageBridge::end_page() {
  // The id must be retired before it is cleared, or a late call from the old document would look
  // like a new one in admit() and end its successor.
  if (!current_page_.isEmpty()) retired_pages_.insert(current_page_);
  current_page_.clear();
  // Raised before the reset hooks run, so replies they might trigger for the old document no
  // longer match.
  ++generation_;
  events_.clear();
  staging_ = ByteStaging();
  for (const auto& reset : resets_) reset();
}

bool PageBridge::admit(const QString& page) {
  // After end_page() the current id is empty, and an empty id is never admitted as a match.
  if (page == current_page_) return !page.isEmpty();
  if (page.isEmpty() || retired_pages_.count(page)) return false;
  // A document never seen before: the one before it is gone, whether or not
  // a load start was seen for it.
  end_page();
  current_page_ = page;
  return true;
}

void PageBridge::answer(const QString& page, std::uint64_t generation, double call_id, const Outcome& outcome) {
  QString text = json_text(outcome.value);
  if (QThread::currentThread() == thread()) {
    // The id alone would not do on a pool thread, where current_page_ must not be read; the
    // generation is compared on this thread just before the signal.
    if (generation_.load() == generation) emit replied(page, call_id, outcome.ok, text);
    return;
  }
  // Async commands finish on a pool thread; the page hears back on ours, if
  // it is still there.
  QPointer<PageBridge> self(this);
  bool ok = outcome.ok;
  QMetaObject::invokeMethod(
      this, [self, page, generation, call_id, ok, text] {
        if (self && self->generation_.load() == generation) emit self->replied(page, call_id, ok, text);
      },
      Qt::QueuedConnection);
}

void PageBridge::invoke(const QString& token, const QString& page, double call_id, const QString& command,
                        const QString& args_json) {
  QUrl url = page_url_();
  Caller caller{(url.scheme() + "://" + url.host()).toStdString(), token == token_};
  // Only a caller holding the token may start a new document; a call of a
  // document that has gone is not answered, since nobody waits for it.
  if (caller.token_valid && !admit(page)) return;
  // Read after admit(), which may have just raised it; an earlier value would make the first reply
  // of a new document look stale.
  const std::uint64_t generation = generation_.load();
  if (!catalogue_) {
    answer(page, generation, call_id, Outcome::failure("the host is not ready"));
    return;
  }
  // With exceptions turned off, malformed text gives a discarded value, which is answered as a
  // failure below.
  Json args = Json::parse(args_json.toStdString(), nullptr, false);
  if (args.is_discarded()) {
    answer(page, generation, call_id,
           Outcome::failure("invalid args for command `" + command.toStdString() + "`: not JSON"));
    return;
  }
  // Has to come before dispatch, whose argument check accepts staged binary bytes for a ByteArray.
  staging_.resolve(args);
  catalogue_->dispatch(caller, command.toStdString(), std::move(args),
                       [this, page, generation, call_id](Outcome outcome) { answer(page, generation, call_id, outcome); });
}

double PageBridge::openBytes(const QString& token, const QString& page, double size) {
  // Opening may be a new document's first call, so it goes through admit(). The 0 for a refusal
  // lies outside the ids that appendBytes and dropBytes accept.
  if (token != token_ || !admit(page)) return 0;
  return static_cast<double>(staging_.open(size));
}

bool PageBridge::appendBytes(const QString& token, const QString& page, double id, const QString& base64) {
  // A piece never starts a document, hence the plain comparison. The range is tested before the
  // cast, because converting a negative or too large double to an integer is undefined; written as
  // a negation, it turns NaN away too. 9e15 stays below 2^53, where doubles still hold every
  // integer exactly.
  if (token != token_ || page != current_page_ || !(id >= 1 && id < 9e15)) return false;
  return staging_.append(static_cast<std::uint64_t>(id), base64.toStdString());
}

void PageBridge::dropBytes(const QString& token, const QString& page, double id) {
  if (token == token_ && page == current_page_ && id >= 1 && id < 9e15) staging_.drop(static_cast<std::uint64_t>(id));
}

QString bridge_script(const QString& token) {
  QFile channel_js(QStringLiteral(":/qtwebchannel/qwebchannel.js"));
  QFile bridge_js(QStringLiteral(":/vesmoro/bridge/host_bridge.js"));
  // If either resource cannot be opened the result is an empty string, not a partial script.
  if (!channel_js.open(QIODevice::ReadOnly) || !bridge_js.open(QIODevice::ReadOnly)) return {};
  QString source = QString::fromUtf8(bridge_js.readAll());
  source.replace(QStringLiteral("/*%QWEBCHANNEL_JS%*/"), QString::fromUtf8(channel_js.readAll()));
  source.replace(QStringLiteral("%VESMORO_BRIDGE_TOKEN%"), token);
  return source;
}

}  // namespace vesmoro::bridge
