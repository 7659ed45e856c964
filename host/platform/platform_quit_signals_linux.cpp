/*
 * Carries a signal into the Qt event loop: the handler writes a byte to one end of a socket pair,
 * and a notifier watching the other end runs the callback as ordinary code.
 */
#include <QObject>
#include <QSocketNotifier>
#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

#include "platform/platform_quit_signals.h"

namespace vesmoro::platform {
namespace {

int g_signal_pipe[2] = {-1, -1};

// Only async-signal-safe work here: one byte into the pipe.
void on_signal(int) {
  char byte = 1;
  [[maybe_unused]] auto written = ::write(g_signal_pipe[1], &byte, 1);
}

}  // namespace

void install_quit_signal_handler(std::function<void()> on_quit) {
  // A second call changes nothing; the first callback stays.
  if (g_signal_pipe[0] >= 0) return;
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_signal_pipe) != 0) return;
  auto* notifier = new QSocketNotifier(g_signal_pipe[0], QSocketNotifier::Read);
  QObject::connect(notifier, &QSocketNotifier::activated, notifier, [on_quit = std::move(on_quit)] {
    char byte;
    // The byte must be taken out, or the notifier would fire again at once.
    [[maybe_unused]] auto got = ::read(g_signal_pipe[0], &byte, 1);
    on_quit();
  });
  struct sigaction action {};
  action.sa_handler = on_signal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  // Handlers go in last, when the pair and its notifier already exist.
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) sigaction(sig, &action, nullptr);
}

}  // namespace vesmoro::platform
