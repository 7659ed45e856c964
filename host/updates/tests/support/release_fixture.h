#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace vesmoro::testing {

namespace fs = std::filesystem;

/// A fresh temporary folder removed with its contents.
struct TempDir {
    TempDir();
    ~TempDir();
    fs::path path;
};

std::string readFile(const fs::path& path);
void writeFile(const fs::path& path, const std::string& content, fs::perms perms = fs::perms::owner_read | fs::perms::owner_write);

/// Runs a program (no shell) and returns its standard output; throws when it exits non-zero.
std::string run(const std::vector<std::string>& argv);

/// A password-less minisign key pair made with the minisign tool.
struct KeyPair {
    fs::path publicFile;
    fs::path secretFile;
    std::string publicBase64() const;  // the build setting's form: base64 of the key file
};
KeyPair makeKeyPair(const fs::path& dir, const std::string& name);

/// Signs `file` with minisign and returns the manifest's form of the signature (base64 of the file).
std::string signFile(const KeyPair& key, const fs::path& file, const std::string& trustedComment, bool legacy = false);

/// Writes a program folder whose `vesmoro` prints `version`.
void makeProgram(const fs::path& dir, const std::string& version);

/// The version a program folder's `vesmoro` prints.
std::string programVersion(const fs::path& dir);

std::string base64(const std::string& raw);

}  // namespace vesmoro::testing
