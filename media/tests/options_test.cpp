/*
 * Checks how flags, environment values and a secrets file are merged into one set of media
 * options, and what text goes into the generated Janus configuration. The option tests share a
 * fake environment map and a temporary data directory, prepared before a test and removed after
 * it. A parse call takes the arguments and the lookup function, and yields either options or a
 * failure with a message. The Janus test needs neither and calls the configuration builder
 * directly.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "core/options.h"

using namespace vesmoro::media;

namespace {
// fakeEnv is a plain function without captures, so its data sits at namespace scope. SetUp clears
// it, or values from one test would reach the next.
std::map<std::string, std::string> gEnv;
// Behaves like getenv: null for an absent name, else a pointer into the map's string, which is
// valid until that entry is changed or erased.
const char* fakeEnv(const char* name) {
  auto it = gEnv.find(name);
  return it == gEnv.end() ? nullptr : it->second.c_str();
}

struct OptionsTest : ::testing::Test {
  // The process id keeps test processes that run side by side from deleting each other's
  // directory.
  std::filesystem::path dir = std::filesystem::temp_directory_path() / ("media-options-" + std::to_string(::getpid()));
  void SetUp() override {
    gEnv.clear();
    std::filesystem::create_directories(dir / "vesmoro-service");
    gEnv["XDG_DATA_HOME"] = dir.string();
  }
  void TearDown() override { std::filesystem::remove_all(dir); }
  // The temporary stream closes at the end of the statement, so the text is on disk before the
  // next parse. A second call replaces the earlier file.
  void writeSecrets(const std::string& text) { std::ofstream(dir / "vesmoro-service" / "secrets.json") << text; }
};
}  // namespace

TEST_F(OptionsTest, KeyPairComesFromFlagsThenEnvironmentThenTheServiceFile) {
  writeSecrets(R"({"jwtKey":"x","voiceApiKey":"file-key","voiceApiSecret":"file-secret-0123456789"})");
  auto fromFile = parseOptions({}, fakeEnv);
  // Stops the test here on failure, since the lines below dereference the optional.
  ASSERT_TRUE(fromFile.options) << fromFile.message;
  EXPECT_EQ(fromFile.options->api.key, "file-key");
  EXPECT_EQ(fromFile.options->api.secret, "file-secret-0123456789");
  EXPECT_EQ(fromFile.options->port, 7880);
  EXPECT_EQ(fromFile.options->host, "127.0.0.1");

  // The file is still in place, so getting env-key shows that the environment outranks it.
  gEnv["VESMORO_MEDIA_API_KEY"] = "env-key";
  gEnv["VESMORO_MEDIA_API_SECRET"] = "env-secret";
  EXPECT_EQ(parseOptions({}, fakeEnv).options->api.key, "env-key");

  auto flags = parseOptions({"--api-key", "k", "--api-secret", "s", "--listen", "0.0.0.0:9000", "--janus-keepalive-seconds", "3"}, fakeEnv);
  ASSERT_TRUE(flags.options);
  EXPECT_EQ(flags.options->janus.keepAliveSeconds, 3);
  EXPECT_EQ(flags.options->api.key, "k");
  EXPECT_EQ(flags.options->api.secret, "s");
  EXPECT_EQ(flags.options->port, 9000);
  EXPECT_EQ(flags.options->host, "0.0.0.0");
}

TEST_F(OptionsTest, RefusesWhatItCannotUse) {
  const std::vector<std::vector<std::string>> bad = {
      {},  // no flags, no environment, no secrets file
      {"--api-key", "only-the-key"},
      {"--api-key", "k", "--api-secret", "s", "--listen", "nohost"},
      {"--api-key", "k", "--api-secret", "s", "--listen", "127.0.0.1:70000"},
      {"--api-key", "k", "--api-secret", "s", "--janus-rtp-ports", "40000-20000"},
      {"--api-key", "k", "--api-secret", "s", "--janus-ice-enforce", "vm0\"\nadmin_secret"},
      {"--api-key", "k", "--api-secret", "s", "--bogus", "1"},
      // Janus ends an idle session after 60 s: two periods must fit well inside.
      {"--api-key", "k", "--api-secret", "s", "--janus-keepalive-seconds", "30"},
      {"--api-key", "k", "--api-secret", "s", "--janus-keepalive-seconds", "0"},
      {"--api-key"},
  };
  // No secrets file has been written yet, so rows without a full key pair have nothing to fall
  // back on. Rows that give both k and s can fail only for their last option.
  for (const auto& args : bad) {
    auto r = parseOptions(args, fakeEnv);
    EXPECT_FALSE(r.options.has_value()) << ::testing::PrintToString(args);
    EXPECT_TRUE(r.failed);
  }
  // The pair is complete, yet this five-character secret from the file is refused, although the
  // one-letter secret given by flag is accepted in the test above.
  writeSecrets(R"({"voiceApiKey":"k","voiceApiSecret":"short"})");
  EXPECT_FALSE(parseOptions({}, fakeEnv).options.has_value());
  writeSecrets("not json");
  EXPECT_FALSE(parseOptions({}, fakeEnv).options.has_value());
}

TEST(JanusConfiguration, LoadsOnlyWhatItNeedsOnLoopback) {
  janus::ProcessOptions o;
  o.iceEnforceList = "vm0";
  o.rtpPortRange = "31000-31400";
  const auto files = janus::configuration(o, "/tmp/x", 12345);
  // The exact count makes the test fail when a further file is generated, not just when one is
  // lost.
  ASSERT_EQ(files.size(), 3u);
  const auto& ws = files.at("janus.transport.websockets.jcfg");
  EXPECT_NE(ws.find("ws_ip = \"127.0.0.1\""), std::string::npos);
  EXPECT_NE(ws.find("ws_port = 12345"), std::string::npos);
  EXPECT_NE(ws.find("admin_ws = false"), std::string::npos);
  const auto& main = files.at("janus.jcfg");
  EXPECT_NE(main.find("plugins_folder = \"/tmp/x/plugins\""), std::string::npos);
  EXPECT_NE(main.find("ice_enforce_list = \"vm0\""), std::string::npos);
  EXPECT_NE(main.find("rtp_port_range = \"31000-31400\""), std::string::npos);
}
