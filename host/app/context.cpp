/*
 * Assembles the AppContext the host runs on, either on the calling thread or on one with a fixed
 * stack size. build_context derives the policy text from the configuration it has just stored,
 * then throws at the first missing page or icon. On the thread path run_job turns such exceptions
 * into text, and the caller reads the shared job only after the join.
 */
#include "app/context.h"

#include <pthread.h>

#include <cstdlib>
#include <stdexcept>

#include "app/host_config.h"

namespace vesmoro::app {
namespace {

constexpr size_t kContextStackSize = 8 * 1024 * 1024;

// The match is exact: "TRUE" reads as false, like an unset variable.
bool env_flag(const char* name) {
  const char* value = std::getenv(name);
  if (!value) return false;
  std::string v(value);
  return v == "1" || v == "true" || v == "yes" || v == "on";
}

struct ThreadJob {
  std::unique_ptr<AppContext> context;
  std::string failure;
};

// An exception leaving a thread's start routine would end the process, so it is kept as text
// instead.
void* run_job(void* arg) {
  auto* job = static_cast<ThreadJob*>(arg);
  try {
    job->context = build_context();
  } catch (const std::exception& e) {
    job->failure = e.what();
  } catch (...) {
    job->failure = "unknown error";
  }
  return nullptr;
}

}  // namespace

std::unique_ptr<AppContext> build_context() {
  // Positional initialisation: the order must follow AppContext's fields. policy and icon_images
  // start empty and are filled below.
  auto context = std::unique_ptr<AppContext>(new AppContext{
      {"vesmoro-app://app", build::kServiceWebHost, build::kApiOrigin, build::kMediaOrigin}, {}, bridge::main_window_permissions(),
      assets::ContentTable(assets::embedded_client_files()), {}, env_flag("VESMORO_ACCEPT_LOCAL_DEV_CERTIFICATES")});
  context->policy = assets::policy_text(assets::build_policy(context->policy_config));
  if (!context->content.find("/index.html")) throw std::runtime_error("the embedded content has no /index.html");
  for (const char* path : {":/vesmoro/icons/32x32.png", ":/vesmoro/icons/128x128.png", ":/vesmoro/icons/128x128@2x.png"}) {
    QImage image(QString::fromLatin1(path));
    if (image.isNull()) throw std::runtime_error(std::string("missing icon ") + path);
    context->icon_images.push_back(std::move(image));
  }
  return context;
}

ContextThreadResult build_context_on_thread(std::unique_ptr<AppContext>& out, std::string& failure) {
  pthread_attr_t attr;
  if (pthread_attr_init(&attr) != 0) return ContextThreadResult::ThreadNotCreated;
  ThreadJob job;
  pthread_t thread;
  // When the stack size is refused, no thread is started at all.
  bool created = pthread_attr_setstacksize(&attr, kContextStackSize) == 0 &&
                 pthread_create(&thread, &attr, run_job, &job) == 0;
  pthread_attr_destroy(&attr);
  if (!created) return ContextThreadResult::ThreadNotCreated;
  pthread_join(thread, nullptr);
  // No context means run_job caught an exception; out stays untouched.
  if (!job.context) {
    failure = job.failure;
    return ContextThreadResult::Failed;
  }
  out = std::move(job.context);
  return ContextThreadResult::Built;
}

}  // namespace vesmoro::app
