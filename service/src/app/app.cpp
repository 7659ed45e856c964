/*
 * Builds the service and runs it on a thread pool. start() fills Impl step by step: secrets and a
 * migrated database first, then the bound listener, whose real address the object store needs,
 * then accounts, sign-in and the Services bundle that the routes and hub callbacks share.
 * Accepting requests comes last, once routes and authenticator are in place. run() then drives the
 * shared io_context until stop() or a signal ends it, so start() has to come before run().
 */
#include "app/app.h"

#include <sys/stat.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/asio/steady_timer.hpp>

#include <iostream>
#include <thread>

#include "app/chat_module.h"
#include "app/routes.h"
#include "app/services.h"
#include "hub/endpoint.h"
#include "http/server.h"
#include "store/migrations.h"

namespace vesmoro::app {

namespace net = boost::asio;

// Members are destroyed in reverse order, so services, which holds references to the database,
// accounts, hub and storage, goes before them. Keep it below what it refers to.
struct App::Impl {
  explicit Impl(Options o) : options(std::move(o)) {}

  Options options;
  net::io_context io;
  std::unique_ptr<store::Db> db;
  store::Secrets secrets;
  http::Router router;
  hub::Hub hub;
  hub::Negotiations negotiations;
  std::unique_ptr<http::HttpServer> server;
  std::unique_ptr<storage::ObjectStore> storage;
  std::unique_ptr<auth::Accounts> accounts;
  std::unique_ptr<auth::AuthService> auth;
  std::unique_ptr<Services> services;
  net::ip::tcp::endpoint endpoint;
  std::string origin;
};

App::App(Options options) : impl_(std::make_unique<Impl>(std::move(options))) {}
App::~App() = default;

namespace {
std::string originOf(const net::ip::tcp::endpoint& ep) {
  auto address = ep.address();
  // A wildcard listener is reached through loopback from this machine.
  if (address.is_unspecified())
    address = address.is_v6() ? net::ip::address(net::ip::address_v6::loopback())
                              : net::ip::address(net::ip::address_v4::loopback());
  const auto host = address.is_v6() ? "[" + address.to_string() + "]" : address.to_string();
  return "http://" + host + ":" + std::to_string(ep.port());
}
}  // namespace

void App::start() {
  auto& m = *impl_;
  const auto& o = m.options;
  std::filesystem::create_directories(o.dataDir);
  ::chmod(o.dataDir.c_str(), 0700);
  m.secrets = store::loadOrCreateSecrets(o.dataDir);
  m.db = std::make_unique<store::Db>(o.dataDir / "vesmoro.db");
  store::applyMigrations(*m.db, store::embeddedMigrations());

  http::ServerConfig config;
  config.allowedOrigins = {"vesmoro-app://app", "http://127.0.0.1:5173", "http://localhost:5173"};
  config.allowedOrigins.insert(o.extraOrigins.begin(), o.extraOrigins.end());
  config.webRoot = o.webRoot;
  // Room for the 25 MiB file plus the form's fields and framing.
  config.bodyLimits["/storage/upload"] = storage::kMaxUploadBytes + (1 << 20);

  // m.services is still null here. The lambda looks it up per request, which works because the
  // server starts only after Services is built.
  m.server = std::make_unique<http::HttpServer>(
      m.io, m.router, config, [&m](const http::Request& r) { return hub::makeUpgradeHandler(*m.services, m.negotiations)(r); });
  // Binding comes before the object store is made: with port 0 the real port is known only now,
  // and the origin built from it goes into the store.
  m.endpoint = m.server->listen(o.host, o.port);
  m.origin = originOf(m.endpoint);

  m.storage = std::make_unique<storage::ObjectStore>(*m.db, o.dataDir / "objects", m.secrets.storageKey, m.origin);
  m.accounts = std::make_unique<auth::Accounts>(*m.db, [&m](const std::string& key) { return m.storage->publicUrl(key); });
  m.auth = std::make_unique<auth::AuthService>(*m.accounts, m.secrets.jwtKey,
                                               auth::AuthSettings{o.accessTokenTtlSeconds, 30, 120});
  m.storage->setAbandonedAfter(std::chrono::seconds(o.uploadCleanupSeconds));
  auto after = [&m](std::chrono::milliseconds delay, std::function<void()> task) {
    // The handler holds a shared_ptr to its own timer. Without it the timer would die when this
    // lambda returns, which cancels the wait and skips the task.
    auto timer = std::make_shared<net::steady_timer>(m.io, delay);
    timer->async_wait([timer, task = std::move(task)](const boost::system::error_code& ec) {
      if (!ec) task();
    });
  };
  m.services = std::make_unique<Services>(
      Services{o, m.origin, *m.db, m.secrets, *m.accounts, *m.auth, *m.storage, m.hub, std::move(after)});
  auto* services = m.services.get();

  m.auth->onBanned([&m](const std::string& userId) {
    // Publish before closing, while the user's connections can still take the event.
    m.hub.publishToUser(userId, "PlatformAccessRevoked", nlohmann::json::array());
    m.hub.closeUser(userId, "Platform access revoked.");
  });
  hub::registerBuiltinMethods(m.hub, [&m](const std::string& userId) -> std::optional<nlohmann::json> {
    auto user = m.accounts->findById(userId);
    if (!user) return std::nullopt;
    return m.accounts->summary(*user);
  });
  m.router.setAuthenticator(makeAuthenticator(*services));
  registerRoutes(m.router, *services, m.negotiations);

  if (o.demoData) {
    bool empty = false;
    {
      // The inner scope releases the statement and connection before seeding starts.
      auto c = m.db->connect();
      auto st = c.query("SELECT COUNT(*) FROM users");
      empty = st.step() && st.integer(0) == 0;
    }
    if (empty) chat::seedDemoData(*services);
  }
  m.server->start();
}

void App::run(unsigned threads) {
  auto& m = *impl_;
  net::signal_set signals(m.io, SIGINT, SIGTERM);
  signals.async_wait([&m](const boost::system::error_code& ec, int) {
    if (!ec) m.io.stop();
  });
  std::vector<std::thread> pool;
  // Counting starts at 1 because the calling thread also runs the loop: 4 means three pool threads
  // plus the caller, and 0 or 1 means the caller alone.
  for (unsigned i = 1; i < threads; ++i) pool.emplace_back([&m] { m.io.run(); });
  m.io.run();
  for (auto& t : pool) t.join();
  m.server->join();
}

// Makes io.run() return in the pool and in the caller, so run() goes on to its joins. Handlers
// still queued are not run.
void App::stop() { impl_->io.stop(); }

net::ip::tcp::endpoint App::endpoint() const { return impl_->endpoint; }
std::string App::origin() const { return impl_->origin; }

}  // namespace vesmoro::app
