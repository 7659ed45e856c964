// Desktop notifications through the freedesktop notification service on the session bus.
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QObject>
#include <QStringList>
#include <QVariantMap>

#include "platform/platform_notifications.h"

namespace vesmoro::platform {
namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");
// Bounds how long showNotification can hold up its calling thread.
constexpr int kCallTimeoutMs = 5000;

}  // namespace

// Receives the service's signals; QtDBus delivers signals only to slots.
class NotificationSignals : public QObject {
    Q_OBJECT
public:
    std::function<void(std::uint32_t, const std::string&)> invoked;
    std::function<void(std::uint32_t)> closed;

public slots:
    // The parameter types must match the SLOT strings used when connecting, which are resolved at
    // run time. Ids are passed on without checking which notification they belong to.
    void actionInvoked(uint id, const QString& action) {
        if (invoked) invoked(id, action.toStdString());
    }
    void notificationClosed(uint id, uint /*reason*/) {
        if (closed) closed(id);
    }
};

bool notificationServiceAvailable() {
    auto* bus = QDBusConnection::sessionBus().interface();
    // There is no interface object when the session bus is not connected.
    if (!bus) return false;
    if (bus->isServiceRegistered(kService)) return true;
    // A service that the bus starts on demand counts too.
    QDBusReply<QStringList> activatable = bus->call(QStringLiteral("ListActivatableNames"));
    // A failed call gives an invalid reply, which counts as not available.
    return activatable.isValid() && activatable.value().contains(kService);
}

ShownNotification showNotification(const std::string& title, const std::string& body,
                                   const std::vector<NotificationAction>& actions, bool withDefaultAction) {
    QStringList actionList;
    // The service takes actions as one flat list of alternating ids and titles. With the default
    // action and a button {"open", "Open"} it reads default, "", open, Open.
    if (withDefaultAction) actionList << kDefaultNotificationAction << QString();
    for (const auto& a : actions) actionList << QString::fromStdString(a.id) << QString::fromStdString(a.title);
    QVariantMap hints;
    hints.insert(QStringLiteral("desktop-entry"), QStringLiteral("vesmoro"));
    auto call = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Notify"));
    // The service checks argument types, hence the explicit uint and int. The 0 means that no
    // earlier notification is replaced, and -1 leaves the display time to the service.
    call << QStringLiteral("Vesmoro") << uint(0) << QStringLiteral("vesmoro") << QString::fromStdString(title)
         << QString::fromStdString(body) << actionList << hints << int(-1);
    QDBusReply<uint> reply = QDBusConnection::sessionBus().call(call, QDBus::Block, kCallTimeoutMs);
    if (!reply.isValid()) return {false, 0, "notification service error: " + reply.error().message().toStdString()};
    return {true, reply.value(), {}};
}

void closeNotification(std::uint32_t id) {
    auto call = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("CloseNotification"));
    call << uint(id);
    // The pending reply is dropped, so the caller neither waits nor learns of a failure.
    QDBusConnection::sessionBus().asyncCall(call);
}

void onNotificationEvents(std::function<void(std::uint32_t, const std::string&)> invoked,
                          std::function<void(std::uint32_t)> closed) {
    // The receiver is created and connected on the first call only and is never deleted, so it can
    // take signals until the program ends.
    static NotificationSignals* receiver = [] {
        auto* r = new NotificationSignals;
        // Slots run on the thread the receiver belongs to, so it is moved to the application's
        // thread before any signal is connected.
        r->moveToThread(QCoreApplication::instance() ? QCoreApplication::instance()->thread() : r->thread());
        auto bus = QDBusConnection::sessionBus();
        bus.connect(kService, kPath, kInterface, QStringLiteral("ActionInvoked"), r,
                    SLOT(actionInvoked(uint, QString)));
        bus.connect(kService, kPath, kInterface, QStringLiteral("NotificationClosed"), r,
                    SLOT(notificationClosed(uint, uint)));
        return r;
    }();
    // A further call swaps the callbacks without connecting the signals twice.
    receiver->invoked = std::move(invoked);
    receiver->closed = std::move(closed);
}

}  // namespace vesmoro::platform

#include "platform_notifications_linux.moc"
