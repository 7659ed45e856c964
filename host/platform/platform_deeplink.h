#pragma once

#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vesmoro::platform {

/// A `vesmoro:` URL (scheme matched without regard to case). Deep links are kept as the plain
/// strings they are; nothing else about them is interpreted here.
bool isDeepLink(std::string_view arg);

/// The deep links among the program's arguments (after the program name), in order.
std::vector<std::string> deepLinksIn(const std::vector<std::string>& args);

/// Declares this program as the handler of the `vesmoro` scheme for the user: a desktop entry
/// with MimeType=x-scheme-handler/vesmoro, made the default handler. Empty on success, else why not.
std::string registerUrlScheme(const std::string& executable);

/// The one running instance of the program in the user's session.
class SingleInstance {
public:
    using UrlSink = std::function<void(const QStringList& urls, bool showWindow)>;

    /// Claims the instance. When another process already holds it, forwards `launchUrls` (and
    /// whether this launch asks for the window) to it and returns null: this process should then
    /// exit. Otherwise returns the claim, which hands what later launches forward to the sink set
    /// with onUrls. The instance's folder is private to the user; when only a folder owned by
    /// someone else exists, the claim runs alone and hears of no later launch.
    static std::unique_ptr<SingleInstance> claim(const QStringList& launchUrls, bool showWindow = true);

    virtual ~SingleInstance() = default;
    /// Called on the main thread with the deep links of each later launch (possibly none) and
    /// whether it asks for the window (a plain launch does, a login launch with "--hidden" not).
    virtual void onUrls(UrlSink sink) = 0;
    /// Gives up the claim early (before an update restart starts the new program).
    virtual void release() = 0;
};

/// The deep-link state the bridge reads: the URLs last received (at launch or later).
class DeepLinkState {
public:
    void received(const QStringList& urls);
    /// Null when no URL has been received.
    std::optional<QStringList> current() const;

private:
    std::optional<QStringList> last_;
};

}  // namespace vesmoro::platform
