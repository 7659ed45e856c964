#pragma once
#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "janus/client.h"
#include "janus/process.h"
#include "room/model.h"

namespace vesmoro::media {

/// The server version we announce in join and reconnect answers.
inline constexpr const char* kServerVersion = "1.9.0";

struct ServerOptions {
  janus::ProcessOptions janus;
  int pingIntervalSeconds = 5;
  int pingTimeoutSeconds = 20;
  /// How long a participant whose signalling socket dropped may resume.
  int resumeGraceSeconds = 15;
  int qualityIntervalMs = 2000;
};

/// Rooms, participants and tracks, with Janus's VideoRoom carrying the media.
/// Lives on the io_context's single thread.
class MediaServer {
 public:
  using JoinDone = std::function<void(std::shared_ptr<Participant>, std::string error)>;

  MediaServer(boost::asio::io_context& io, ServerOptions options);
  ~MediaServer();

  /// Starts Janus; `ready` is called once, when the media plane first answers or gave up.
  void start(std::function<void(bool ok)> ready);
  void stop();
  bool ready() const { return ready_; }
  const ServerOptions& options() const { return options_; }

  /// Puts a verified participant into its room. On success the participant has
  /// already been sent its JoinResponse and the others have been told.
  void join(JoinGrant grant, Link link, JoinDone done);
  /// Re-attaches a detached (or still attached) participant of the grant's room
  /// to a new signalling link: the client's resume after its socket dropped.
  void resume(const JoinGrant& grant, const std::string& sid, Link link, JoinDone done);
  /// The signalling link `linkId` of the participant is gone; it stays in the
  /// room for the grace period unless it resumes.
  void detach(const std::shared_ptr<Participant>& p, std::uint64_t linkId);
  void handle(const std::shared_ptr<Participant>& p, const livekit::SignalRequest& request);
  /// Takes a participant out; `tellSelf` sends it a LeaveRequest with `reason` first.
  void drop(const std::shared_ptr<Participant>& p, livekit::DisconnectReason reason, bool tellSelf);

 private:
  struct HandleOwner {
    std::weak_ptr<Room> room;
    std::weak_ptr<Participant> participant;
    bool subscriber = false;
  };

  void connectJanus(int attemptsLeft);
  void janusLost(const char* why);
  void withRoom(const std::string& name, std::function<void(std::shared_ptr<Room>)> done);
  void finishJoin(const std::shared_ptr<Room>& room, std::shared_ptr<Participant> p, JoinDone done);
  std::shared_ptr<Room> roomOf(const Participant& p) const;

  void onAddTrack(Room& room, Participant& p, const livekit::AddTrackRequest& r);
  void onPublisherOffer(Room& room, const std::shared_ptr<Participant>& p, const livekit::SessionDescription& offer);
  void onSubscriberAnswer(Room& room, const std::shared_ptr<Participant>& p, const livekit::SessionDescription& answer);
  void onTrickle(Participant& p, const livekit::TrickleRequest& t);
  void onMute(Room& room, Participant& p, const livekit::MuteTrackRequest& m);
  void removeUnsentTracks(Room& room, Participant& p, const std::string& sdp);
  void refuse(Participant& p, livekit::RequestResponse::Reason reason, const std::string& message);
  void announceUpdate(Room& room, Participant& p);
  void sendQualities(Room& room, Participant& to);
  void watchQuality();
  void onMediaEvent(Participant& p, const janus::json& event);

  void onJanusEvent(std::uint64_t handle, const janus::json& event);
  void onPublishersChanged(Room& room, const janus::json& data);
  void onTalking(Room& room, const janus::json& data, bool talking);
  void reconcile(Room& room);
  void reconcile(Room& room, const std::shared_ptr<Participant>& p);
  void updateSubscriptions(const std::shared_ptr<Room>& room, const std::shared_ptr<Participant>& p,
                           const char* request, const std::set<FeedMid>& streams);
  void onSubscriberReply(const std::shared_ptr<Room>& room, const std::shared_ptr<Participant>& p,
                         const janus::json& reply);
  void offerToSubscriber(Room& room, Participant& p, const janus::json& message);

  boost::asio::io_context& io_;
  ServerOptions options_;
  janus::Process process_;
  std::shared_ptr<janus::Client> janus_;
  std::uint64_t control_ = 0;  // handle for room create and destroy
  bool ready_ = false;
  bool stopping_ = false;
  std::uint64_t generation_ = 0;  // bumps whenever Janus is lost, so stale answers are ignored
  std::function<void(bool)> firstReady_;
  boost::asio::steady_timer restart_;
  boost::asio::steady_timer qualityTimer_;
  std::map<std::string, std::shared_ptr<Room>> rooms_;
  std::map<std::string, std::vector<std::function<void(std::shared_ptr<Room>)>>> roomWaiters_;
  std::map<std::uint64_t, HandleOwner> handles_;
  std::uint64_t nextJanusRoom_;
  std::uint64_t nextFeed_ = 1;
};

}  // namespace vesmoro::media
