#pragma once
#include <functional>

#include "bridge/host_context.h"

class QWebEnginePage;

namespace vesmoro::bridge {

/// Sends one message on a page channel (made by window.__VESMORO_HOST__.channel()); callable from
/// any thread. Facilities that report to a caller's channel (notification actions, global
/// shortcuts) use it.
using ChannelSender = std::function<void(long long channel, const Json& message)>;
ChannelSender page_channel_sender(HostContext& context);

/// The main window's page, where the host adds its page scripts.
QWebEnginePage* main_page(HostContext& context);

}  // namespace vesmoro::bridge
