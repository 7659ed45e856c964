#include "updater.h"

#include <unistd.h>

#include <cstdio>
#include <fstream>

#include "http_fetch.h"
#include "manifest.h"
#include "minisign.h"
#include "pub_date.h"
#include "semver.h"

namespace vesmoro::updates {
namespace fs = std::filesystem;
namespace {

struct Updater {
    std::string endpoint;
    MinisignPublicKey key;
    SemVer current;
    std::string target;
};

// build_updater: the configuration is unusable without an http(s) endpoint, a readable key
// and a readable running version.
std::optional<Updater> buildUpdater(const UpdaterConfig& c) {
    if (!c.endpoint.starts_with("https://") && !c.endpoint.starts_with("http://")) return std::nullopt;
    auto key = MinisignPublicKey::parse(c.publicKey);
    auto current = SemVer::parse(c.currentVersion);
    if (!key || !current) return std::nullopt;
    return Updater{c.endpoint, *key, *current, c.target.empty() ? currentPlatformTarget() : c.target};
}

enum class CheckState { TimedOut, Failed, NoUpdate, Found };

CheckState runCheck(const Updater& u, const UpdaterConfig& c, Release& found) {
    auto res = fetchText(u.endpoint, c.checkTimeLimit, c.cancelled);
    if (res.kind == FetchResult::Kind::TimedOut) return CheckState::TimedOut;
    if (res.kind != FetchResult::Kind::Ok) return CheckState::Failed;
    if (res.status == 204) return CheckState::NoUpdate;
    if (res.status < 200 || res.status > 299) return CheckState::Failed;
    auto release = parseManifest(res.body, u.target);
    if (!release) return CheckState::Failed;
    auto offered = SemVer::parse(release->version);
    if (!offered) return CheckState::Failed;
    // An older or equal release is never offered: that keeps a stale or replayed manifest from
    // downgrading the program.
    if (compare(*offered, u.current) <= 0) return CheckState::NoUpdate;
    found = std::move(*release);
    return CheckState::Found;
}

constexpr const char* kDownloadPrefix = ".vesmoro-download-";

// Owns the downloaded archive and deletes it whatever happens.
struct TempFile {
    fs::path path;
    void remove() {
        if (!path.empty()) ::unlink(path.c_str());
        path.clear();
    }
    ~TempFile() { remove(); }
};

// A process killed during a download leaves its partial archive behind; the next update removes it.
void removeStaleDownloads(const fs::path& dir) {
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(dir, ec)) {
        if (entry.path().filename().string().starts_with(kDownloadPrefix)) fs::remove(entry.path(), ec);
    }
}

bool downloadVerified(const Updater& u, const Release& release, const fs::path& dir, TempFile& archive,
                      const std::function<void(const ProgressEvent&)>& emit, const Cancelled& cancelled) {
    auto sig = MinisignSignature::parse(release.signature);
    if (!sig) return false;

    removeStaleDownloads(dir);
    std::string tmpl = (dir / (std::string(kDownloadPrefix) + "XXXXXX")).string();
    int fd = mkstemp(tmpl.data());
    if (fd < 0) return false;
    archive.path = tmpl;
    FILE* out = fdopen(fd, "wb");
    if (!out) {
        ::close(fd);
        return false;
    }

    MinisignHasher hasher;
    bool started = false;
    std::uint64_t total = 0;
    bool ok = downloadStream(release.url, [&](const char* data, size_t size, std::optional<std::uint64_t> length) {
        if (std::fwrite(data, 1, size, out) != size) return false;
        hasher.update(data, size);
        if (!started) {
            started = true;
            emit({"started", release.version, length, std::nullopt, 0});
        }
        total += size;
        emit({"progress", release.version, length, size, total});
        return true;
    }, cancelled);
    ok = std::fclose(out) == 0 && ok;
    if (!ok) return false;
    emit({"finished", release.version, std::nullopt, std::nullopt, std::nullopt});

    if (verifyMinisign(u.key, *sig, hasher.finish()) != VerifyResult::Ok) return false;
    // The version is bound to the archive only through the signed comment; the manifest itself
    // is unsigned, so it must agree with what the release signer wrote.
    return trustedCommentField(sig->trustedComment, "version") == release.version;
}

}  // namespace

CheckOutcome checkForAppUpdate(const UpdaterConfig& config) {
    auto updater = buildUpdater(config);
    if (!updater) return {texts::kConfig, std::nullopt};
    Release release;
    switch (runCheck(*updater, config, release)) {
        case CheckState::TimedOut: return {texts::kCheckTimeout, std::nullopt};
        case CheckState::Failed: return {texts::kCheckFailed, std::nullopt};
        case CheckState::NoUpdate: return {"", std::nullopt};
        case CheckState::Found: break;
    }
    return {"", AppUpdateInfo{release.version, config.currentVersion, release.notes,
                              release.pubDate ? renderPubDate(*release.pubDate) : std::nullopt}};
}

std::string installAppUpdate(const UpdaterConfig& config, const std::function<void(const ProgressEvent&)>& emit,
                             const std::function<void(const fs::path&)>& restart) {
    auto updater = buildUpdater(config);
    if (!updater || config.programDir.empty()) return texts::kConfig;
    Release release;
    switch (runCheck(*updater, config, release)) {
        case CheckState::TimedOut: return texts::kInstallTimeout;
        case CheckState::Failed: return texts::kInstallCheckFailed;
        case CheckState::NoUpdate: return texts::kNoUpdate;
        case CheckState::Found: break;
    }

    std::error_code ec;
    const fs::path programDir = fs::weakly_canonical(config.programDir, ec);
    TempFile archive;
    bool installed = !ec && downloadVerified(*updater, release, programDir.parent_path(), archive, emit, config.cancelled) &&
                     installArchive(archive.path, programDir, config.executableName, config.onInstallStep, config.cancelled);
    if (!installed) {
        emit({"error", release.version, std::nullopt, std::nullopt, std::nullopt});
        return texts::kInstallFailed;
    }
    // Removed before the restart: the restart ends this process, which may not get to run the destructor.
    archive.remove();
    // A quit that came during the swap leaves the new program installed but does not start it.
    if (!config.cancelled || !config.cancelled()) restart(programDir / config.executableName);
    return "";
}

}  // namespace vesmoro::updates
