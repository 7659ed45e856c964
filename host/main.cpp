// The Vesmoro desktop host: process entry and startup.
#include <QApplication>
#include <cstdio>
#include <string>
#include <vector>

#include "app/context.h"
#include "app/host_app.h"
#include "app/identity.h"
#include "app/launch_args.h"
#include "assets/scheme_handler.h"
#include "platform/platform_quit_signals.h"
// The deep-link group keeps this process the only running one and takes the
// launch's links; until that group is built there is nothing to claim.
#if __has_include("commands/deeplink.h")
#include "commands/deeplink.h"
#define VESMORO_HAS_SINGLE_INSTANCE 1
#endif

int main(int argc, char** argv) {
  using namespace vesmoro;
  std::vector<std::string> args(argv, argv + argc);
  const bool start_hidden = app::wants_hidden_start(args);

  // Qt and the web engine see only the program name: no launch argument can
  // open a debugging port or change the engine's flags.
  std::vector<std::string> toolkit_args = app::toolkit_arguments(args);
  std::vector<char*> toolkit_argv;
  for (auto& a : toolkit_args) toolkit_argv.push_back(a.data());
  toolkit_argv.push_back(nullptr);
  int toolkit_argc = static_cast<int>(toolkit_args.size());

  assets::register_content_scheme();
  QApplication application(toolkit_argc, toolkit_argv.data());
  QApplication::setApplicationName(QStringLiteral("vesmoro"));
  QApplication::setApplicationDisplayName(app::kProductName);
  QApplication::setApplicationVersion(app::kVersion);
  QApplication::setDesktopFileName(QStringLiteral("vesmoro"));
  // Hiding the last window never ends the app; only quit does.
  QApplication::setQuitOnLastWindowClosed(false);

#ifdef VESMORO_HAS_SINGLE_INSTANCE
  // A second launch hands its links to the running process and leaves.
  if (!bridge::claim_single_instance(args)) return 0;
#endif

  std::unique_ptr<app::AppContext> context;
  std::string failure;
  switch (app::build_context_on_thread(context, failure)) {
    case app::ContextThreadResult::ThreadNotCreated:
      qFatal("could not create a thread with an 8 MiB stack to build the generated context");
    case app::ContextThreadResult::Failed:
      std::fprintf(stderr, "building the generated context failed: %s\n", failure.c_str());
      return 101;
    case app::ContextThreadResult::Built:
      break;
  }

  // The system's quit command ends the app the way the tray's quit item does.
  platform::install_quit_signal_handler([] { QApplication::exit(0); });

  app::HostApp host(*context);
  if (!host.setup(start_hidden)) qFatal("the application could not run: the tray could not be built");
  return QApplication::exec();
}
