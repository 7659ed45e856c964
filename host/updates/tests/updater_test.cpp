/*
 * Runs the update check and the installation end to end against a loopback server, a signed
 * archive and an installed program in a temporary folder. Every test starts from a fresh
 * UpdateWorld, changes its manifest, archive or configuration, and then calls the commands. The
 * manifest is edited in memory, so a change takes effect only once serveManifest publishes it
 * again. Outcomes are read from the returned text, the recorded events, the restart path and what
 * the installed program prints.
 */
#include "updater.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "support/http_server.h"
#include "support/release_fixture.h"
#include "support/signature_edits.h"

using namespace vesmoro::updates;
using namespace vesmoro::testing;
using Mode = HttpServer::Mode;

namespace {

constexpr const char* kTarget = "linux-x86_64";

// An installed 0.1.8 program, a signed 0.2.0 release made by the release script, and a server.
struct UpdateWorld {
    // Must stay the first member: key and programDir are initialised from its path, and reverse
    // destruction removes the folder after everything else is gone.
    TempDir dir;
    HttpServer server;
    KeyPair key = makeKeyPair(dir.path, "release");
    fs::path programDir = dir.path / "install" / "vesmoro";
    fs::path archive;
    nlohmann::json manifest;
    std::vector<ProgressEvent> events;
    // Stays empty unless the restart callback ran, which is how tests tell a refused installation
    // from one that restarted.
    std::optional<fs::path> restartedWith;

    UpdateWorld() {
        makeProgram(programDir, "0.1.8");
        makeProgram(dir.path / "build", "0.2.0");
        auto out = run({VESMORO_SIGN_RELEASE_SCRIPT, "--program-dir", (dir.path / "build").string(), "--version",
                        "0.2.0", "--secret-key", key.secretFile.string(), "--base-url", server.url("/dl"),
                        "--out-dir", (dir.path / "out").string(), "--notes", "Ses düzeltmeleri", "--target", kTarget});
        // The script's first output line is taken as the archive path; later lines are ignored.
        archive = out.substr(0, out.find('\n'));
        manifest = nlohmann::json::parse(readFile(dir.path / "out" / "latest.json"));
        serveManifest();
        serveArchive(readFile(archive), Mode::WithLength);
    }

    // Returns a reference into the manifest, so assigning to it edits the JSON in memory. get_ref
    // throws if the entry is not a string.
    std::string& signature() { return manifest["platforms"][kTarget]["signature"].get_ref<std::string&>(); }
    void serveManifest() { server.set("/latest.json", {200, manifest.dump(), Mode::WithLength}); }
    // Points the manifest at one fixed route and publishes it again before setting the body.
    // Changing the url does not invalidate the signature, which covers the archive and its trusted
    // comment.
    void serveArchive(std::string body, Mode mode) {
        manifest["platforms"][kTarget]["url"] = server.url("/dl/release.tar.gz");
        serveManifest();
        server.set("/dl/release.tar.gz", {200, std::move(body), mode});
    }

    // Leaves the time limit and executable name at their defaults and cancelled empty, so a
    // successful installation goes on to restart programDir / "vesmoro".
    UpdaterConfig config() const {
        UpdaterConfig c;
        c.endpoint = server.url("/latest.json");
        c.publicKey = key.publicBase64();
        c.currentVersion = "0.1.8";
        c.target = kTarget;
        c.programDir = programDir;
        return c;
    }

    // The callbacks record into this world, and events are not cleared between calls: a test that
    // installs several times sees them all in one list.
    std::string install(const UpdaterConfig& c) {
        return installAppUpdate(
            c, [&](const ProgressEvent& e) { events.push_back(e); }, [&](const fs::path& exe) { restartedWith = exe; });
    }
    std::string install() { return install(config()); }

    std::vector<std::string> kinds() const {
        std::vector<std::string> k;
        for (const auto& e : events) k.push_back(e.kind);
        return k;
    }
};

}  // namespace

TEST(UpdateCheck, AnswersNullUnlessTheManifestOffersANewerRelease) {
    UpdateWorld w;
    // Equal, older and pre-release: 0.1.8-rc.1 ranks below 0.1.8 in semantic versioning, so all
    // three compare as not newer than the running version.
    for (const char* version : {"0.1.8", "0.1.7", "0.1.8-rc.1"}) {
        w.manifest["version"] = version;
        w.serveManifest();
        auto outcome = checkForAppUpdate(w.config());
        EXPECT_EQ(outcome.error, "") << version;
        EXPECT_FALSE(outcome.update) << version;
        EXPECT_EQ(w.install(), texts::kNoUpdate) << version;
    }
    // Status 204 ends the check before the body is parsed, so an empty body counts as no update
    // and not as a broken manifest.
    w.server.set("/latest.json", {204, "", Mode::WithLength});
    EXPECT_FALSE(checkForAppUpdate(w.config()).update);
    EXPECT_EQ(w.install(), texts::kNoUpdate);
    // Holds across all four install calls above, because a check that finds nothing returns before
    // the first event and before any download.
    EXPECT_TRUE(w.events.empty());
    EXPECT_EQ(w.server.requestCount("/dl/release.tar.gz"), 0);
    EXPECT_EQ(programVersion(w.programDir), "0.1.8");
}

TEST(UpdateCheck, DescribesANewerRelease) {
    UpdateWorld w;
    w.manifest["pub_date"] = "2025-03-07T09:05:00Z";
    w.serveManifest();
    auto outcome = checkForAppUpdate(w.config());
    ASSERT_EQ(outcome.error, "");
    ASSERT_TRUE(outcome.update);
    EXPECT_EQ(outcome.update->version, "0.2.0");
    EXPECT_EQ(outcome.update->currentVersion, "0.1.8");
    EXPECT_EQ(outcome.update->notes.value_or(""), "Ses düzeltmeleri");
    // The display form drops the hour's leading zero and adds a fraction and a full offset:
    // 09:05:00Z becomes 9:05:00.0 +00:00:00.
    EXPECT_EQ(outcome.update->pubDate.value_or(""), "2025-03-07 9:05:00.0 +00:00:00");
}

// Both commands share one check but translate its result into different texts, so each case
// carries the two expected errors.
TEST(UpdateCheck, FailuresMapToEachCommandsText) {
    UpdateWorld w;
    struct Case {
        const char* name;
        HttpServer::Response response;
        const char* checkError;
        const char* installError;
    };
    // Each case fails at a different step: the status test, parsing the body, finding the
    // linux-x86_64 entry, and the time limit.
    const Case cases[] = {
        {"server error", {500, "{}", Mode::WithLength}, texts::kCheckFailed, texts::kInstallCheckFailed},
        {"not json", {200, "<html>", Mode::WithLength}, texts::kCheckFailed, texts::kInstallCheckFailed},
        {"no entry for this platform",
         {200, R"({"version":"0.2.0","platforms":{"darwin-x86_64":{"url":"http://x","signature":"s"}}})",
          Mode::WithLength},
         texts::kCheckFailed, texts::kInstallCheckFailed},
        {"no answer", {200, "", Mode::Hang}, texts::kCheckTimeout, texts::kInstallTimeout},
    };
    auto config = w.config();
    // The hanging case waits out the limit once per command, about 0.6 seconds in total here
    // instead of 24 with the default.
    config.checkTimeLimit = std::chrono::milliseconds(300);
    for (const auto& c : cases) {
        w.server.set("/latest.json", c.response);
        EXPECT_EQ(checkForAppUpdate(config).error, c.checkError) << c.name;
        EXPECT_EQ(w.install(config), c.installError) << c.name;
    }
    EXPECT_TRUE(w.events.empty());
    // The cases above run with a shortened limit, so the default is checked separately.
    EXPECT_EQ(kCheckTimeLimit, std::chrono::seconds(12));
}

TEST(UpdateCheck, UnusableConfigurationIsRefusedByBothCommands) {
    UpdateWorld w;
    auto noKey = w.config();
    noKey.publicKey = "";
    auto badEndpoint = w.config();
    badEndpoint.endpoint = "file:///etc/passwd";
    auto badVersion = w.config();
    badVersion.currentVersion = "dev";
    for (const auto& c : {noKey, badEndpoint, badVersion}) {
        EXPECT_EQ(checkForAppUpdate(c).error, texts::kConfig);
        EXPECT_EQ(w.install(c), texts::kConfig);
    }
}

TEST(UpdateInstall, InstallsAGoodReleaseAndRestartsIntoIt) {
    UpdateWorld w;
    // What a process killed during an earlier download left beside the program.
    writeFile(w.programDir.parent_path() / ".vesmoro-download-Xy12ab", "partial archive");
    ASSERT_EQ(w.install(), "");
    ASSERT_TRUE(w.restartedWith);
    // run keeps the trailing newline that programVersion strips, hence the different expected
    // strings.
    EXPECT_EQ(run({w.restartedWith->string()}), "0.2.0\n");
    EXPECT_EQ(programVersion(w.programDir), "0.2.0");

    const auto size = fs::file_size(w.archive);
    // One started, at least one progress and one finished event; this is asserted first because
    // the checks below index into the list.
    ASSERT_GE(w.events.size(), 3u);
    EXPECT_EQ(w.events.front().kind, "started");
    EXPECT_EQ(w.events.front().contentLength, size);
    EXPECT_EQ(w.events.front().downloadedBytes, 0u);
    EXPECT_FALSE(w.events.front().chunkLength);
    std::uint64_t sum = 0;
    // Skips the first and last events. Each running total must equal the chunks so far: chunks of
    // 4096 and 1000 bytes must report 4096 and then 5096.
    for (size_t i = 1; i + 1 < w.events.size(); ++i) {
        const auto& e = w.events[i];
        EXPECT_EQ(e.kind, "progress");
        EXPECT_EQ(e.version, "0.2.0");
        EXPECT_EQ(e.contentLength, size);
        sum += e.chunkLength.value_or(0);
        EXPECT_EQ(e.downloadedBytes, sum);
    }
    EXPECT_EQ(sum, size);
    const auto& last = w.events.back();
    EXPECT_EQ(last.kind, "finished");
    // Tests for absence, not for zero: the started event carries a present downloadedBytes of 0,
    // while finished carries no numbers at all.
    EXPECT_FALSE(last.contentLength || last.chunkLength || last.downloadedBytes);
    // Neither this download nor the earlier one is left beside the program.
    EXPECT_EQ(std::distance(fs::directory_iterator(w.programDir.parent_path()), fs::directory_iterator()), 1);
}

TEST(UpdateInstall, ADownloadWithoutLengthReportsNullLengthAndGrowingBytes) {
    UpdateWorld w;
    w.serveArchive(readFile(w.archive), Mode::WithoutLength);
    ASSERT_EQ(w.install(), "");
    std::uint64_t previous = 0;
    size_t progress = 0;
    for (const auto& e : w.events) {
        // A body that ends by closing the connection has no announced size, so the length must be
        // absent rather than 0.
        if (e.kind == "started" || e.kind == "progress") EXPECT_FALSE(e.contentLength);
        if (e.kind != "progress") continue;
        ++progress;
        EXPECT_GT(*e.downloadedBytes, previous);
        previous = *e.downloadedBytes;
    }
    // More than one progress event shows that the body is reported as it arrives, not once at the
    // end.
    EXPECT_GT(progress, 1u);
    EXPECT_EQ(previous, fs::file_size(w.archive));
}

TEST(UpdateInstall, RefusedReleasesEmitErrorAndLeaveTheProgramUnchanged) {
    struct Case {
        const char* name;
        std::function<void(UpdateWorld&)> spoil;
        // True when the refusal comes only after the whole archive has arrived, so finished is
        // emitted before error; false when the installation stops earlier, as with the 404.
        bool downloads;
    };
    const Case cases[] = {
        {"tampered archive",
         [](UpdateWorld& w) {
             auto body = readFile(w.archive);
             // Flips a single bit and keeps the size, so the change shows up only in the hash that
             // the signature covers.
             body[body.size() / 2] ^= 0x01;
             w.serveArchive(body, Mode::WithLength);
         },
         true},
        {"signed by another key",
         [](UpdateWorld& w) {
             // A valid signature over the untouched archive with the right version; only the key
             // differs.
             w.signature() = signFile(makeKeyPair(w.dir.path, "other"), w.archive, "version:0.2.0");
             w.serveManifest();
         },
         true},
        {"missing signature",
         [](UpdateWorld& w) {
             w.signature() = "";
             w.serveManifest();
         },
         false},
        {"legacy signature",
         [](UpdateWorld& w) {
             w.signature() = signFile(w.key, w.archive, "version:0.2.0", /*legacy=*/true);
             w.serveManifest();
         },
         true},
        {"other key id",
         [](UpdateWorld& w) {
             w.signature() = withKeyId(w.signature(), 0x42);
             w.serveManifest();
         },
         true},
        {"edited trusted comment",
         [](UpdateWorld& w) {
             // The archive's own signature still matches; minisign's second signature, which also
             // covers the trusted comment, does not. The comment must contain "file:", or the
             // replacement throws.
             w.signature() = withTrustedComment(w.signature(), "file:", "file:x");
             w.serveManifest();
         },
         true},
        {"signed version differs from the manifest's",
         [](UpdateWorld& w) {
             // Correctly signed by the release key, so only the comparison of the signed 0.3.0
             // with the manifest's 0.2.0 can refuse it.
             w.signature() = signFile(w.key, w.archive, "version:0.3.0");
             w.serveManifest();
         },
         true},
        {"manifest claims a newer version than was signed",
         [](UpdateWorld& w) {
             // 9.9.9 passes the newer-than-0.1.8 test, and the archive's signature is still good;
             // the signed comment's version is what disagrees.
             w.manifest["version"] = "9.9.9";
             w.serveManifest();
         },
         true},
        {"download fails", [](UpdateWorld& w) { w.server.set("/dl/release.tar.gz", {404, "", Mode::WithLength}); },
         false},
    };
    for (const auto& c : cases) {
        // A new world per case keeps one case's changes and events out of the next.
        UpdateWorld w;
        c.spoil(w);
        EXPECT_EQ(w.install(), texts::kInstallFailed) << c.name;
        ASSERT_FALSE(w.events.empty()) << c.name;
        EXPECT_EQ(w.events.back().kind, "error") << c.name;
        const auto kinds = w.kinds();
        EXPECT_EQ(std::count(kinds.begin(), kinds.end(), std::string("error")), 1) << c.name;
        // error is already known to be last, so the entry before it must be finished.
        if (c.downloads) EXPECT_EQ(kinds.size() >= 2 ? kinds[kinds.size() - 2] : "", "finished") << c.name;
        EXPECT_FALSE(w.restartedWith) << c.name;
        EXPECT_EQ(programVersion(w.programDir), "0.1.8") << c.name;
        // The install folder must hold the program folder and nothing else, so no partial or
        // refused archive remains.
        EXPECT_EQ(std::distance(fs::directory_iterator(w.programDir.parent_path()), fs::directory_iterator()), 1)
            << c.name;
    }
}
