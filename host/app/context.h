#pragma once
#include <QImage>
#include <memory>
#include <string>
#include <vector>

#include "assets/content_policy.h"
#include "assets/content_table.h"
#include "bridge/permissions.h"

namespace vesmoro::app {

/// The host's generated context: configuration, permission set, embedded
/// content table and the default window icon.
struct AppContext {
  assets::PolicyConfig policy_config;
  std::string policy;
  bridge::PermissionSet permissions = bridge::main_window_permissions();
  assets::ContentTable content;
  std::vector<QImage> icon_images;
  bool accept_local_dev_certificates = false;
};

/// Builds the context; throws when a part of it is missing or broken.
std::unique_ptr<AppContext> build_context();

enum class ContextThreadResult { Built, ThreadNotCreated, Failed };

/// Runs `build_context` on a thread of its own with an 8 MiB stack and waits.
ContextThreadResult build_context_on_thread(std::unique_ptr<AppContext>& out, std::string& failure);

}  // namespace vesmoro::app
