// Deep links on Linux: a desktop entry declares the scheme; a second launch finds the running
// instance through a local socket in the user's runtime folder and hands its URLs over.
#include <errno.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QByteArray>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QProcess>
#include <QThread>
#include <QtEndian>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/platform_deeplink.h"
#include "platform/platform_desktop_entry_linux.h"

namespace vesmoro::platform {
namespace {

// Generous for many 64 KiB links, small enough that a stranger cannot fill our memory.
constexpr qint64 kMaxMessage = 4 * 1024 * 1024;
constexpr int kForwardWaitMs = 3000;

// A folder only this user can enter: made owner-only, or found owned by the user (and then
// closed to others). A folder someone else made, or a link, is refused: whoever owns it could
// read the socket's traffic or stand in for the running instance.
bool ownPrivateFolder(const QString& dir) {
    const QByteArray path = QFile::encodeName(dir);
    if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST) return false;
    struct stat st {};
    if (::lstat(path.constData(), &st) != 0) return false;
    if (!S_ISDIR(st.st_mode) || st.st_uid != ::getuid()) return false;
    return (st.st_mode & 0777) == 0700 || ::chmod(path.constData(), 0700) == 0;
}

// The instance's folder; empty when no safe one can be had.
QString runtimeFolder() {
    QString base = qEnvironmentVariable("XDG_RUNTIME_DIR");
    QString dir;
    if (base.startsWith('/')) {
        QDir().mkpath(base);
        dir = base + "/vesmoro";
    } else {
        // The shared temporary folder, where another user may have made the name first.
        dir = QDir::tempPath() + "/vesmoro-" + QString::number(getuid());
    }
    return ownPrivateFolder(dir) ? dir : QString();
}

QByteArray encodeLaunch(const QStringList& urls, bool showWindow) {
    QJsonObject launch{{"urls", QJsonArray::fromStringList(urls)}, {"show", showWindow}};
    QByteArray body = QJsonDocument(launch).toJson(QJsonDocument::Compact);
    QByteArray frame(4, '\0');
    qToBigEndian<quint32>(static_cast<quint32>(body.size()), frame.data());
    return frame + body;
}

struct Launch {
    QStringList urls;
    bool showWindow = false;
};

// A later launch: {"urls": [...], "show": bool}; a plain list of URLs is what older builds send,
// and asks for the window when it is empty.
Launch decodeLaunch(const QByteArray& body) {
    const QJsonDocument document = QJsonDocument::fromJson(body);
    const QJsonArray list = document.isObject() ? document.object().value("urls").toArray() : document.array();
    Launch launch;
    for (const auto& v : list) {
        // Only deep links pass; whatever else a caller sends is dropped, never acted on.
        if (v.isString() && isDeepLink(v.toString().toStdString())) launch.urls << v.toString();
    }
    launch.showWindow = document.isObject() ? document.object().value("show").toBool(false) : list.isEmpty();
    return launch;
}

bool forward(const QString& socketPath, const QStringList& urls, bool showWindow) {
    QLocalSocket socket;
    // The running instance may still be starting its server: try for a short while.
    for (int waited = 0; waited < kForwardWaitMs; waited += 100) {
        socket.connectToServer(socketPath);
        if (socket.waitForConnected(100)) break;
        socket.abort();
        QThread::msleep(100);
    }
    if (socket.state() != QLocalSocket::ConnectedState) return false;
    socket.write(encodeLaunch(urls, showWindow));
    if (!socket.waitForBytesWritten(kForwardWaitMs)) return false;
    socket.waitForReadyRead(kForwardWaitMs);  // the acknowledgement: the URLs were taken
    return socket.read(1) == "1";
}

class LinuxSingleInstance : public SingleInstance {
public:
    LinuxSingleInstance(std::unique_ptr<QLockFile> lock, QString socketPath)
        : lock_(std::move(lock)), socketPath_(std::move(socketPath)) {
        QLocalServer::removeServer(socketPath_);  // a socket left by a crashed instance
        server_.setSocketOptions(QLocalServer::UserAccessOption);
        server_.listen(socketPath_);
        QObject::connect(&server_, &QLocalServer::newConnection, [this] { accept(); });
    }

    void onUrls(UrlSink sink) override { sink_ = std::move(sink); }

    void release() override {
        server_.close();
        lock_->unlock();
    }

private:
    void accept() {
        while (QLocalSocket* socket = server_.nextPendingConnection()) {
            auto buffer = std::make_shared<QByteArray>();
            QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            QObject::connect(socket, &QLocalSocket::readyRead, socket, [this, socket, buffer] {
                buffer->append(socket->readAll());
                if (buffer->size() < 4) return;
                quint32 length = qFromBigEndian<quint32>(buffer->constData());
                if (length > kMaxMessage) return socket->abort();
                if (buffer->size() < 4 + static_cast<qint64>(length)) return;
                Launch launch = decodeLaunch(buffer->mid(4, length));
                socket->write("1");
                socket->disconnectFromServer();
                if (sink_) sink_(launch.urls, launch.showWindow);
            });
        }
    }

    std::unique_ptr<QLockFile> lock_;
    QString socketPath_;
    QLocalServer server_;
    UrlSink sink_;
};

// Runs alone when no safe folder for the instance socket exists: later launches then start
// their own process instead of handing over to one they cannot trust.
class UnsharedInstance : public SingleInstance {
public:
    void onUrls(UrlSink) override {}
    void release() override {}
};

}  // namespace

bool isDeepLink(std::string_view arg) {
    constexpr std::string_view scheme = "vesmoro:";
    if (arg.size() < scheme.size()) return false;
    for (size_t i = 0; i < scheme.size(); ++i) {
        char c = arg[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != scheme[i]) return false;
    }
    return true;
}

std::vector<std::string> deepLinksIn(const std::vector<std::string>& args) {
    std::vector<std::string> links;
    for (size_t i = 1; i < args.size(); ++i)
        if (isDeepLink(args[i])) links.push_back(args[i]);
    return links;
}

std::unique_ptr<SingleInstance> SingleInstance::claim(const QStringList& launchUrls, bool showWindow) {
    const QString dir = runtimeFolder();
    if (dir.isEmpty()) {
        qWarning("vesmoro: no private folder for the instance socket (another user owns it); running alone");
        return std::make_unique<UnsharedInstance>();
    }
    auto lock = std::make_unique<QLockFile>(dir + "/instance.lock");
    lock->setStaleLockTime(0);  // a lock is stale only when its process is gone
    const QString socketPath = dir + "/instance.sock";
    if (lock->tryLock(0)) return std::make_unique<LinuxSingleInstance>(std::move(lock), socketPath);
    if (forward(socketPath, launchUrls, showWindow)) return nullptr;
    // The holder may have ended while we tried to reach it: then this launch becomes the instance.
    if (lock->tryLock(0)) return std::make_unique<LinuxSingleInstance>(std::move(lock), socketPath);
    return nullptr;
}

void DeepLinkState::received(const QStringList& urls) { last_ = urls; }

std::optional<QStringList> DeepLinkState::current() const { return last_; }

std::string registerUrlScheme(const std::string& executable) {
    if (executable.empty() || executable.find_first_of("\r\n") != std::string::npos)
        return "the program path cannot be written into a desktop entry";
    const char* data = std::getenv("XDG_DATA_HOME");
    const char* home = std::getenv("HOME");
    std::filesystem::path apps = (data && *data == '/') ? std::filesystem::path(data) / "applications"
                                                        : std::filesystem::path(home ? home : "/") / ".local/share/applications";
    const std::string entry =
        "[Desktop Entry]\n"
        "Type=Application\n"
        "Name=Vesmoro\n"
        "Exec=" + desktopExecLine({executable}, "%u") + "\n"
        "Icon=vesmoro\n"
        "Terminal=false\n"
        "Categories=Network;InstantMessaging;\n"
        "MimeType=x-scheme-handler/vesmoro;\n";
    const auto path = apps / "vesmoro.desktop";
    std::ifstream existing(path);
    std::stringstream current;
    current << existing.rdbuf();
    if (current.str() == entry) return {};  // already declared for this program
    std::string error;
    if (!writeFileAtomically(path, entry, error)) return error;
    // xdg-mime records the default handler; it is started directly, without a shell.
    QProcess::startDetached("xdg-mime", {"default", "vesmoro.desktop", "x-scheme-handler/vesmoro"});
    return {};
}

}  // namespace vesmoro::platform
