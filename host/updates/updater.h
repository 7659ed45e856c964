#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "installer.h"

namespace vesmoro::updates {

/// The fixed texts the two update commands fail with.
namespace texts {
inline constexpr const char* kConfig = "Updater yapılandırması okunamadı.";
inline constexpr const char* kCheckTimeout = "Güncelleme kontrolü zaman aşımına uğradı.";
inline constexpr const char* kCheckFailed = "Güncelleme kontrolü yapılamadı.";
inline constexpr const char* kInstallTimeout = "Güncelleme bilgisi alınırken zaman aşımı oluştu.";
inline constexpr const char* kInstallCheckFailed = "Güncelleme bilgisi alınamadı.";
inline constexpr const char* kNoUpdate = "Şu anda yeni bir güncelleme bulunamadı.";
inline constexpr const char* kInstallFailed = "Güncelleme indirilemedi veya kurulamadı.";
}  // namespace texts

inline constexpr std::chrono::milliseconds kCheckTimeLimit{12000};

struct UpdaterConfig {
    std::string endpoint;
    std::string publicKey;  // minisign public key (base64 of the key file, or the key line)
    std::string currentVersion;
    std::string target;  // platform key in the manifest; empty means this build's
    std::chrono::milliseconds checkTimeLimit = kCheckTimeLimit;
    std::filesystem::path programDir;  // the installed program folder that an update replaces
    std::string executableName = "vesmoro";
    std::function<void(InstallStep)> onInstallStep;  // for tests that stop the process mid-install
    /// True once the program is quitting: a check, download or installation in progress stops,
    /// nothing is installed after that and no restart happens. Empty: never.
    std::function<bool()> cancelled;
};

/// Result of `check_for_app_update`.
struct AppUpdateInfo {
    std::string version;
    std::string currentVersion;
    std::optional<std::string> notes;
    std::optional<std::string> pubDate;  // rendered for display
};

/// Payload of `vesmoro://updater-progress`.
struct ProgressEvent {
    std::string kind;  // started, progress, finished, error
    std::string version;
    std::optional<std::uint64_t> contentLength;
    std::optional<std::uint64_t> chunkLength;
    std::optional<std::uint64_t> downloadedBytes;
};

struct CheckOutcome {
    std::string error;  // empty on success
    std::optional<AppUpdateInfo> update;  // nullopt: nothing newer
};

/// Asks the manifest whether a release newer than the running one exists.
CheckOutcome checkForAppUpdate(const UpdaterConfig& config);

/// Checks, downloads, verifies and installs. On success calls `restart` with the new
/// executable and returns an empty string; otherwise returns the failure text. A cancelled
/// installation fails (with `error` emitted) and never restarts.
std::string installAppUpdate(const UpdaterConfig& config, const std::function<void(const ProgressEvent&)>& emit,
                             const std::function<void(const std::filesystem::path&)>& restart);

}  // namespace vesmoro::updates
