/*
 * Drives the command catalogue through dispatch() with handlers that count, to show which calls
 * run and which are refused, then checks the permission set and the event hub by themselves. A
 * call must come from the app's own page with its token, and name, permission and arguments are
 * checked in that order before the handler runs. Either way the caller gets one reply. The
 * fixture's handlers share one counter, so a refused call must leave it unchanged. The hub test
 * records what is sent in a list instead of using a page.
 */
#include <gtest/gtest.h>

#include "bridge/catalogue.h"
#include "bridge/event_hub.h"

namespace vesmoro::bridge {
namespace {

// The flag says whether the call carried the page's token; the right origin alone is not enough,
// as the iframe case below shows.
const Caller kOwnPage{"vesmoro-app://app", true};

// A catalogue with the real permission set and handlers that only count.
class CatalogueTest : public ::testing::Test {
 protected:
  // The executor runs an async task on the spot, so the reply to a Runs::Async command has arrived
  // by the time dispatch() returns and call() can read it.
  CatalogueTest() : catalogue_(main_window_permissions(), [](std::function<void()> task) { task(); }) {
    // The Runs argument is ignored: sync and async commands get the same handler, so one total
    // covers both.
    auto counting = [this](Runs) {
      return [this](const Json&, Reply reply) {
        ++handled_;
        reply(Outcome::success());
      };
    };
    catalogue_.add({"open_external_url", {{"url", ArgType::String}}, Runs::Async, counting(Runs::Async)});
    catalogue_.add({"sync_tray_menu_state",
                    {{"isAuthenticated", ArgType::Boolean}, {"presencePreference", ArgType::String}},
                    Runs::Sync, counting(Runs::Sync)});
    catalogue_.add({"upload_presigned_post",
                    {{"url", ArgType::String}, {"fields", ArgType::StringMap}, {"fileName", ArgType::String},
                     {"fileBytes", ArgType::ByteArray}},
                    Runs::Async, counting(Runs::Async)});
    catalogue_.add({"plugin:event|listen", {{"event", ArgType::String}, {"handler", ArgType::Channel}}, Runs::Sync,
                    counting(Runs::Sync)});
    // hide and set_size are registered although the permission set lacks them, so their refusal
    // comes from the permission check and not from an unknown name. The false makes label
    // optional, which lets minimize run below with an empty object.
    for (const char* op : {"plugin:window|hide", "plugin:window|set_size", "plugin:window|minimize"}) {
      catalogue_.add({op, {{"label", ArgType::String, false}}, Runs::Sync, counting(Runs::Sync)});
    }
  }

  Outcome call(const std::string& name, const Json& args, const Caller& caller = kOwnPage) {
    // Starts as a failure, so a command that does not reply cannot pass for a success.
    Outcome result{false, "no reply"};
    int replies = 0;
    catalogue_.dispatch(caller, name, args, [&](Outcome o) {
      result = std::move(o);
      ++replies;
    });
    EXPECT_EQ(replies, 1) << name << ": every call is answered exactly once";
    return result;
  }

  Catalogue catalogue_;
  int handled_ = 0;
};

TEST_F(CatalogueTest, HostileCallsNeverReachAHandler) {
  // Valid as it stands. The byte and field cases below copy it and spoil one value, so a refusal
  // can only come from that value.
  const Json valid_upload = {{"url", "https://s3.example.com"}, {"fields", {{"key", "a"}}}, {"fileName", "f"}, {"fileBytes", {1, 2}}};
  struct Case {
    std::string what;
    std::string name;
    Json args;
    Caller caller = kOwnPage;
  };
  // A byte must be a whole number from 0 to 255: 256 and -1 lie just outside, while 1.5 is in
  // range but not whole.
  std::vector<Case> cases = {
      {"unknown name", "delete_all_files", Json::object()},
      {"unknown facility", "plugin:fs|read_text_file", {{"path", "/etc/passwd"}}},
      {"hide is not granted", "plugin:window|hide", Json::object()},
      {"set_size is not granted", "plugin:window|set_size", {{"value", {{"width", 1}, {"height", 1}}}}},
      {"missing key", "open_external_url", Json::object()},
      {"null where a string belongs", "open_external_url", {{"url", nullptr}}},
      {"number where a string belongs", "open_external_url", {{"url", 42}}},
      {"1 MB string where a boolean belongs", "sync_tray_menu_state",
       {{"isAuthenticated", std::string(1 << 20, 't')}, {"presencePreference", "online"}}},
      {"string \"true\" for a boolean", "sync_tray_menu_state", {{"isAuthenticated", "true"}, {"presencePreference", "online"}}},
      {"arguments not an object", "open_external_url", Json::array({"https://example.com"})},
      {"byte above 255", "upload_presigned_post", [&] { Json a = valid_upload; a["fileBytes"] = {1, 256}; return a; }()},
      {"negative byte", "upload_presigned_post", [&] { Json a = valid_upload; a["fileBytes"] = {-1}; return a; }()},
      {"fractional byte", "upload_presigned_post", [&] { Json a = valid_upload; a["fileBytes"] = {1.5}; return a; }()},
      {"field value not a string", "upload_presigned_post", [&] { Json a = valid_upload; a["fields"]["n"] = 1; return a; }()},
      {"handler not a channel", "plugin:event|listen", {{"event", "x"}, {"handler", 5}}},
      {"forged channel text", "plugin:event|listen", {{"event", "x"}, {"handler", "__CHANNEL__:1;drop"}}},
      {"page after a navigation", "open_external_url", {{"url", "https://example.com"}}, {"https://evil.example", true}},
      {"iframe of another origin (no token)", "open_external_url", {{"url", "https://example.com"}}, {"vesmoro-app://app", false}},
      {"opaque origin", "plugin:window|minimize", Json::object(), {"null", false}},
  };
  for (const auto& c : cases) {
    Outcome outcome = call(c.name, c.args, c.caller);
    EXPECT_FALSE(outcome.ok) << c.what;
    EXPECT_TRUE(outcome.value.is_string()) << c.what << ": refusals are plain strings";
  }
  // The outcomes alone would not show a handler that ran and then failed; the counter does.
  EXPECT_EQ(handled_, 0);

  // The same catalogue does run well-formed calls from our page.
  EXPECT_TRUE(call("upload_presigned_post", valid_upload).ok);
  EXPECT_TRUE(call("plugin:window|minimize", Json::object()).ok);
  // Only a number may follow the channel prefix: 3 passes here, where 1;drop was refused above.
  EXPECT_TRUE(call("plugin:event|listen", {{"event", "vesmoro://tray-action"}, {"handler", "__CHANNEL__:3"}}).ok);
  EXPECT_EQ(handled_, 3);
}

// The first two calls each break two rules at once, and the text of the answer tells which check
// came first.
TEST_F(CatalogueTest, ChecksRunInOrder) {
  // Unknown before permission, permission before arguments.
  EXPECT_EQ(call("plugin:window|set_title", {{"title", 1}}).value, "unknown command: plugin:window|set_title");
  // label is optional but must be a string when given, so 7 would fail the argument check as well;
  // the permission refusal comes before it.
  EXPECT_EQ(call("plugin:window|hide", {{"label", 7}}).value,
            "plugin:window|hide not allowed by the window's permission set");
  EXPECT_EQ(call("open_external_url", {{"url", 7}}).value,
            "invalid args `url` for command `open_external_url`: expected a string");
}

TEST_F(CatalogueTest, DuplicateNamesAreRefused) {
  EXPECT_THROW(catalogue_.add({"open_external_url", {}, Runs::Sync, [](const Json&, Reply) {}}), std::logic_error);
  catalogue_.add_if_absent({"open_external_url", {}, Runs::Sync, [](const Json&, Reply) {}});  // keeps the first
  // The first entry requires url and refuses with one reply. Had the second one replaced it, its
  // empty handler would not reply and call() would count 0 replies.
  EXPECT_FALSE(call("open_external_url", Json::object()).ok);
}

TEST_F(CatalogueTest, AThrowingHandlerStillAnswersOnce) {
  // The exception comes after the reply, so it must not cause a second one, and the value 1 stays
  // the answer.
  catalogue_.add({"plugin:path|join", {}, Runs::Sync, [](const Json&, Reply reply) {
                    reply(Outcome::success(1));
                    throw std::runtime_error("after replying");
                  }});
  // at() throws on the absent key before any reply is given, so the catalogue has to turn the
  // exception into the one reply.
  catalogue_.add({"plugin:path|normalize", {}, Runs::Async,
                  [](const Json& args, Reply) { (void)args.at("missing").get<std::string>(); }});
  EXPECT_EQ(call("plugin:path|join", Json::object()).value, 1);
  Outcome thrown = call("plugin:path|normalize", Json::object());
  EXPECT_FALSE(thrown.ok);
  EXPECT_TRUE(thrown.value.get<std::string>().starts_with("command failed")) << thrown.value.dump();
}

TEST(PermissionSet, MatchesTheWindowCapability) {
  PermissionSet set = main_window_permissions();
  for (const char* allowed : {"plugin:window|minimize", "plugin:window|close", "plugin:window|start_dragging",
                              "plugin:event|listen", "plugin:deep-link|get_current", "plugin:global-shortcut|register",
                              "plugin:notification|notify", "plugin:autostart|enable", "plugin:path|join",
                              "plugin:menu|set_as_help_menu_for_nsapp", "plugin:resources|close"}) {
    EXPECT_TRUE(set.allows(allowed)) << allowed;
  }
  // Names are matched exactly: the last one differs from a granted name by its trailing space
  // alone.
  for (const char* refused : {"plugin:window|hide", "plugin:window|set_size", "plugin:window|set_title",
                              "plugin:window|destroy", "plugin:updater|check", "plugin:updater|download_and_install",
                              "plugin:shell|open", "plugin:fs|read_file", "plugin:webview|create_webview",
                              "plugin:autostart|enable "}) {
    EXPECT_FALSE(set.allows(refused)) << refused;
  }
}

TEST(EventHub, DeliversToListenersOfTheEventOnly) {
  std::vector<std::pair<long long, Json>> sent;
  EventHub hub([&](long long channel, const Json& message) { sent.emplace_back(channel, message); });
  auto tray = hub.listen("vesmoro://tray-action", "", 11);
  auto other = hub.listen("deep-link://new-url", "", 12);
  ASSERT_TRUE(tray && other);
  // A name the hub does not accept yields an empty result instead of an id.
  EXPECT_FALSE(hub.listen("bad name!", "", 13));

  hub.publish("vesmoro://tray-action", {{"kind", "logout"}, {"presence", nullptr}});
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].first, 11);
  // The channel number picks the receiver, while the message itself carries the id that listen()
  // returned, next to the payload.
  EXPECT_EQ(sent[0].second["id"], *tray);
  EXPECT_EQ(sent[0].second["payload"]["kind"], "logout");

  hub.unlisten("deep-link://new-url", *tray);  // wrong event name: stays subscribed
  hub.unlisten("vesmoro://tray-action", *tray);
  hub.publish("vesmoro://tray-action", nullptr);
  EXPECT_EQ(sent.size(), 1u);
  hub.publish_to("other-window", "deep-link://new-url", Json::array({"vesmoro://invite/x"}));
  EXPECT_EQ(sent.size(), 2u);  // registered for any target
}

}  // namespace
}  // namespace vesmoro::bridge
