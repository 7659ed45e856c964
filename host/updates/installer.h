#pragma once

#include <filesystem>
#include <functional>
#include <string>

namespace vesmoro::updates {

/// Points of the installation a test can stop the process at.
enum class InstallStep { Staging, Extracted, Checked, Swapped, Done };

/// Replaces `programDir` with the contents of a verified tar.gz release archive.
///
/// The archive is unpacked into a sibling staging folder, checked to hold `executableName`,
/// and then swapped with the program folder in one rename (RENAME_EXCHANGE), so a process killed
/// at any point leaves either the complete old folder or the complete new one. The old folder is
/// removed after the swap; leftovers of an interrupted run are removed by the next one.
/// `onStep` is called as each step is reached. `cancelled` is polled until the swap: once it
/// answers true the unpacking stops (tar is killed) and nothing is installed.
bool installArchive(const std::filesystem::path& archive, const std::filesystem::path& programDir,
                    const std::string& executableName,
                    const std::function<void(InstallStep)>& onStep = {},
                    const std::function<bool()>& cancelled = {});

}  // namespace vesmoro::updates
