// Credentials in the Secret Service through qtkeychain. The insecure fallback (a plain settings
// file) stays off: without a store, calls fail instead of writing tokens in the clear.
#include <QCoreApplication>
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
        job->start();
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
        job->start();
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
        job->start();
    });
}

}  // namespace vesmoro::platform
