// Credentials in the Secret Service through qtkeychain. The insecure fallback (a plain settings
// file) stays off: without a store, calls fail instead of writing tokens in the clear.
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QFileInfo>
#include <QMetaObject>
#include <qt6keychain/keychain.h>

#include "platform/platform_credentials.h"

namespace vesmoro::platform {
namespace {

// qtkeychain jobs need the thread of the application's event loop.
void onMainThread(std::function<void()> work) {
    auto* app = QCoreApplication::instance();
    if (!app) return;
    QMetaObject::invokeMethod(app, std::move(work), Qt::QueuedConnection);
}

std::string describe(QKeychain::Job* job) {
    switch (job->error()) {
        case QKeychain::NoBackendAvailable: return "no credential store is available";
        case QKeychain::AccessDenied:
        case QKeychain::AccessDeniedByUser: return "access to the credential store was denied";
        default: return "credential store error: " + job->errorString().toStdString();
    }
}

constexpr const char* kSecretService = "org.freedesktop.secrets";

// Whether a session bus is there to ask at all. Without one the D-Bus libraries would try to
// start a bus of their own for the display, and the store's calls would wait minutes for it.
bool sessionBusConfigured() {
    if (!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) return true;
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    return !runtime.isEmpty() && QFileInfo(QDir(runtime).filePath(QStringLiteral("bus"))).exists();
}

// A session bus on which a Secret Service runs or can be started. Asked each time: a keyring
// may start after the app did. Answers at once when there is no bus or no such service.
bool secretServiceReachable() {
    if (!sessionBusConfigured()) return false;
    QDBusConnection bus = QDBusConnection::sessionBus();
    QDBusConnectionInterface* names = bus.isConnected() ? bus.interface() : nullptr;
    if (!names) return false;
    if (names->isServiceRegistered(QString::fromLatin1(kSecretService)).value()) return true;
    const QStringList startable = names->activatableServiceNames().value();
    return startable.contains(QString::fromLatin1(kSecretService));
}

// Starts `job`, or fails it at once when no store can answer.
template <typename Finish>
void startOrFail(QKeychain::Job* job, Finish fail) {
    if (secretServiceReachable()) {
        job->start();
        return;
    }
    delete job;
    fail();
}

const CredentialResult kNoStore{false, std::nullopt, "no credential store is available"};

template <typename JobT>
JobT* makeJob(const std::string& service, const std::string& key) {
    auto* job = new JobT(QString::fromStdString(service));
    job->setAutoDelete(true);
    job->setInsecureFallback(false);
    job->setKey(QString::fromStdString(key));
    return job;
}

}  // namespace

void readCredential(const std::string& service, const std::string& key, CredentialCallback done) {
    onMainThread([service, key, done = std::move(done)] {
        auto* job = makeJob<QKeychain::ReadPasswordJob>(service, key);
        QObject::connect(job, &QKeychain::Job::finished, [done](QKeychain::Job* j) {
            auto* read = static_cast<QKeychain::ReadPasswordJob*>(j);
            if (j->error() == QKeychain::NoError) return done({true, read->textData().toStdString(), {}});
            if (j->error() == QKeychain::EntryNotFound) return done({true, std::nullopt, {}});
            done({false, std::nullopt, describe(j)});
        });
        startOrFail(job, [done] { done(kNoStore); });
    });
}

void writeCredential(const std::string& service, const std::string& key, const std::string& value,
                     CredentialCallback done) {
    onMainThread([service, key, value, done = std::move(done)] {
        auto* job = makeJob<QKeychain::WritePasswordJob>(service, key);
        job->setTextData(QString::fromStdString(value));
        QObject::connect(job, &QKeychain::Job::finished, [done](QKeychain::Job* j) {
            if (j->error() == QKeychain::NoError) return done({true, std::nullopt, {}});
            done({false, std::nullopt, describe(j)});
        });
        startOrFail(job, [done] { done(kNoStore); });
    });
}

void deleteCredential(const std::string& service, const std::string& key, CredentialCallback done) {
    onMainThread([service, key, done = std::move(done)] {
        auto* job = makeJob<QKeychain::DeletePasswordJob>(service, key);
        QObject::connect(job, &QKeychain::Job::finished, [done](QKeychain::Job* j) {
            // Deleting what is not there leaves the store as asked.
            if (j->error() == QKeychain::NoError || j->error() == QKeychain::EntryNotFound)
                return done({true, std::nullopt, {}});
            done({false, std::nullopt, describe(j)});
        });
        startOrFail(job, [done] { done(kNoStore); });
    });
}

}  // namespace vesmoro::platform
