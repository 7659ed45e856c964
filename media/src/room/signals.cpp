// What a participant asks of the room over its signalling connection.
#include <iostream>

#include "core/sdp.h"
#include "room/server.h"

namespace vesmoro::media {

using janus::json;

namespace {
constexpr std::size_t kMaxTracks = 16;

// The mime type is announced before the track's media is negotiated, so it follows from the track
// type alone and not from the codec in an offer.
const char* mimeFor(livekit::TrackType type) { return type == livekit::VIDEO ? "video/vp8" : "audio/opus"; }
}  // namespace

// janusLost marks participants gone and clears the rooms in the same call that resets janus_, so a
// late request ends at the first checks and the handlers can use janus_ without testing it. The
// local room pointer keeps the Room alive even when a handler drops its last participant.
void MediaServer::handle(const std::shared_ptr<Participant>& p, const livekit::SignalRequest& request) {
  if (p->gone) return;
  auto room = roomOf(*p);
  if (!room) return;
  using R = livekit::SignalRequest;
  switch (request.message_case()) {
    case R::kOffer: return onPublisherOffer(*room, p, request.offer());
    case R::kAnswer: return onSubscriberAnswer(*room, p, request.answer());
    case R::kTrickle: return onTrickle(*p, request.trickle());
    case R::kAddTrack: return onAddTrack(*room, *p, request.add_track());
    case R::kMute: return onMute(*room, *p, request.mute());
    case R::kLeave: return drop(p, livekit::CLIENT_INITIATED, false);
    case R::kPing: {
      livekit::SignalResponse r;
      r.set_pong(request.ping());
      return p->link.send(r);
    }
    case R::kPingReq: {
      livekit::SignalResponse r;
      r.mutable_pong_resp()->set_last_ping_timestamp(request.ping_req().timestamp());
      r.mutable_pong_resp()->set_timestamp(nowMs());
      return p->link.send(r);
    }
    case R::MESSAGE_NOT_SET:
      // A message this server does not know (a newer client): say so, keep the call.
      return refuse(*p, livekit::RequestResponse::NOT_FOUND, "unsupported signal message");
    default:
      // Subscription, layer and metadata settings: everyone gets every track at
      // the best layer Janus forwards, so there is nothing to change.
      return;
  }
}

void MediaServer::refuse(Participant& p, livekit::RequestResponse::Reason reason, const std::string& message) {
  std::cerr << "refused " << p.grant.identity << ": " << message << std::endl;
  livekit::SignalResponse r;
  r.mutable_request_response()->set_reason(reason);
  r.mutable_request_response()->set_message(message);
  p.link.send(r);
}

// Registers a track and answers with its new sid. The mid stays empty until onPublisherOffer finds
// the track in an offer.
void MediaServer::onAddTrack(Room& room, Participant& p, const livekit::AddTrackRequest& r) {
  if (!p.grant.mayPublish(r.source())) return refuse(p, livekit::RequestResponse::NOT_ALLOWED, "not allowed to publish this source");
  if (r.cid().empty()) return refuse(p, livekit::RequestResponse::NOT_FOUND, "track request without cid");
  // A repeated cid gets the same track and sid again instead of a second entry. The check comes
  // before the limit, so a client with 16 tracks can still repeat a request, while a seventeenth
  // new cid is refused.
  for (const auto& t : p.tracks)
    if (t.cid == r.cid()) {
      livekit::SignalResponse again;
      again.mutable_track_published()->set_cid(t.cid);
      *again.mutable_track_published()->mutable_track() = t.info;
      return p.link.send(again);
    }
  if (p.tracks.size() >= kMaxTracks) return refuse(p, livekit::RequestResponse::LIMIT_EXCEEDED, "too many tracks");
  Track t;
  t.cid = r.cid();
  t.info.set_sid(randomSid("TR_"));
  // Whatever is not VIDEO is registered as AUDIO.
  t.info.set_type(r.type() == livekit::VIDEO ? livekit::VIDEO : livekit::AUDIO);
  t.info.set_source(r.source());
  t.info.set_name(r.name());
  t.info.set_muted(r.muted());
  t.info.set_width(r.width());
  t.info.set_height(r.height());
  t.info.set_disable_dtx(r.disable_dtx());
  t.info.set_stereo(r.stereo());
  t.info.set_disable_red(r.disable_red());
  t.info.set_stream(r.stream());
  t.info.set_mime_type(mimeFor(t.info.type()));
  p.tracks.push_back(t);

  livekit::SignalResponse published;
  published.mutable_track_published()->set_cid(t.cid);
  *published.mutable_track_published()->mutable_track() = t.info;
  p.link.send(published);
  // The others must know the track before its media reaches them, or their
  // client cannot tell whose stream arrived.
  announceUpdate(room, p);
}

// Mids are bound to tracks before unsent tracks are removed. Say track A has mid 0 and track B has
// none yet: an offer with section 0 inactive and section 1 active, carrying B's cid, first gives B
// mid 1, then removes A and keeps B. A track that already has a mid is not bound again.
void MediaServer::onPublisherOffer(Room& room, const std::shared_ptr<Participant>& p,
                                   const livekit::SessionDescription& offer) {
  for (const auto& s : sdp::sections(offer.sdp())) {
    if (s.kind != "audio" && s.kind != "video") continue;
    for (auto& t : p->tracks)
      if (t.mid.empty() && !s.trackId.empty() && (t.cid == s.trackId || t.cid == s.streamId)) {
        t.mid = s.mid;
        t.info.set_mid(s.mid);
      }
  }
  removeUnsentTracks(room, *p, offer.sdp());
  // publishing turns true only once a reply has brought an answer, so after a reply without one
  // the next offer still goes out as publish.
  const char* request = p->publishing ? "configure" : "publish";
  json jsep{{"type", "offer"}, {"sdp", offer.sdp()}};
  // Copied because the reply comes later, when the request that holds the offer may no longer
  // exist.
  const auto id = offer.id();
  janus_->message(p->publisherHandle, {{"request", request}}, jsep,
                  [this, p, id, gen = generation_](const json& reply) {
                    if (gen != generation_ || p->gone) return;
                    if (const auto error = janus::Client::errorOf(reply); !error.empty()) {
                      std::cerr << "janus refused an offer of " << p->grant.identity << ": " << error << std::endl;
                      // A refused offer ends the participant's session, whereas a refused answer
                      // in onSubscriberAnswer is only logged.
                      return drop(p, livekit::MEDIA_FAILURE, true);
                    }
                    const auto j = reply.find("jsep");
                    if (j == reply.end() || !j->is_object()) return;
                    p->publishing = true;
                    livekit::SignalResponse r;
                    auto* answer = r.mutable_answer();
                    answer->set_type("answer");
                    answer->set_sdp(j->value("sdp", ""));
                    answer->set_id(id);
                    p->link.send(r);
                  });
}

void MediaServer::removeUnsentTracks(Room& room, Participant& p, const std::string& offerSdp) {
  // An unpublish reaches us only as an offer whose section stopped sending.
  std::set<std::string> sending;
  for (const auto& s : sdp::sections(offerSdp))
    if (s.active) sending.insert(s.mid);
  std::vector<std::string> removed;
  std::erase_if(p.tracks, [&](const Track& t) {
    // A track without a mid was requested but has not been offered yet, so its absence from this
    // offer does not mean it was unpublished.
    if (t.mid.empty() || sending.count(t.mid)) return false;
    // The sid is copied here because the track itself no longer exists when the messages are sent.
    removed.push_back(t.info.sid());
    return true;
  });
  if (removed.empty()) return;
  for (const auto& sid : removed) {
    livekit::SignalResponse r;
    r.mutable_track_unpublished()->set_track_sid(sid);
    p.link.send(r);
  }
  announceUpdate(room, p);
}

void MediaServer::onSubscriberAnswer(Room&, const std::shared_ptr<Participant>& p,
                                     const livekit::SessionDescription& answer) {
  if (!p->subscriberHandle) return refuse(*p, livekit::RequestResponse::NOT_FOUND, "no subscriber offer to answer");
  json jsep{{"type", "answer"}, {"sdp", answer.sdp()}};
  auto roomPtr = roomOf(*p);
  janus_->message(p->subscriberHandle, {{"request", "start"}}, jsep,
                  [this, roomPtr, p, gen = generation_](const json& reply) {
                    if (gen != generation_ || p->gone) return;
                    if (const auto error = janus::Client::errorOf(reply); !error.empty())
                      std::cerr << "janus refused an answer of " << p->grant.identity << ": " << error << std::endl;
                    // Cleared after an error as well, or the subscriber would stay marked as
                    // negotiating. It must happen before reconcile, which is to see this exchange
                    // as finished.
                    p->subscriberNegotiating = false;
                    reconcile(*roomPtr, p);
                  });
}

// Passes one ICE candidate to the Janus handle of the side it is meant for, and ignores it if that
// side has no handle. The end of candidates can come as the final flag or as an empty candidate
// string; both become completed.
void MediaServer::onTrickle(Participant& p, const livekit::TrickleRequest& t) {
  const auto handle = t.target() == livekit::SUBSCRIBER ? p.subscriberHandle : p.publisherHandle;
  if (!handle) return;
  if (t.final()) return janus_->trickle(handle, {{"completed", true}});
  // With exceptions turned off, text that is not JSON yields a discarded value, which fails the
  // is_object test and is refused.
  auto candidate = json::parse(t.candidateinit(), nullptr, false);
  if (!candidate.is_object() || !candidate.contains("candidate"))
    return refuse(p, livekit::RequestResponse::NOT_FOUND, "malformed ICE candidate");
  json c{{"candidate", candidate.value("candidate", "")}};
  // The two position fields are optional and copied only with the expected type, so a null sdpMid
  // is left out.
  if (candidate.contains("sdpMid") && candidate["sdpMid"].is_string()) c["sdpMid"] = candidate["sdpMid"];
  if (candidate.contains("sdpMLineIndex") && candidate["sdpMLineIndex"].is_number())
    c["sdpMLineIndex"] = candidate["sdpMLineIndex"];
  if (c["candidate"].get<std::string>().empty()) return janus_->trickle(handle, {{"completed", true}});
  janus_->trickle(handle, c);
}

// Changes the flag in the track info and tells the others; no request goes to Janus. qualityOf
// skips muted tracks, so a muted stream that stops arriving does not make its publisher count as
// LOST.
void MediaServer::onMute(Room& room, Participant& p, const livekit::MuteTrackRequest& m) {
  // Only one's own tracks: a sid of someone else's track is simply not found.
  auto* t = p.trackBySid(m.sid());
  if (!t) return refuse(p, livekit::RequestResponse::NOT_FOUND, "no such track of yours: " + m.sid());
  // Repeating the current state sends nothing and leaves the version as it is.
  if (t->info.muted() == m.muted()) return;
  t->info.set_muted(m.muted());
  announceUpdate(room, p);
}

}  // namespace vesmoro::media
