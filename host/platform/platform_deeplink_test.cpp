/*
 * Checks which arguments count as deep links, how a later launch passes its links to the running
 * instance over a local socket, and what is kept of the links received. In the hand-over tests the
 * first instance lives on the test's thread while later launches run on threads of the same
 * process. The test's thread pumps events in loops capped at five seconds, and joins the other
 * thread only afterwards.
 */
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QElapsedTimer>
#include <QLocalSocket>
#include <QTemporaryDir>

#include <functional>
#include <thread>
#include <vector>

#include "platform/platform_deeplink.h"

using namespace vesmoro::platform;

TEST(DeepLink, RecognisesOnlyTheVesmoroScheme) {
    for (const char* yes : {"vesmoro://invite/abc", "VESMORO://auth?code=1", "vesmoro:x"}) EXPECT_TRUE(isDeepLink(yes));
    // Near misses: no colon, a leading blank, and a longer scheme that begins with the same
    // letters, so comparing the bare name would not be enough.
    for (const char* no : {"", "vesmoro", "--remote-debugging-port=9222", "--webEngineArgs", "https://vesmoro/",
                           " vesmoro://x", "vesmoro-app://app/index.html"})
        EXPECT_FALSE(isDeepLink(no)) << no;
    EXPECT_EQ(deepLinksIn({"/usr/bin/vesmoro", "--hidden", "vesmoro://invite/a", "--remote-debugging-port=1",
                           "vesmoro://auth?code=2"}),
              (std::vector<std::string>{"vesmoro://invite/a", "vesmoro://auth?code=2"}));
    // The first element is skipped as the program name even when it has the form of a link.
    EXPECT_TRUE(deepLinksIn({"vesmoro://only-the-program-name"}).empty());
}

TEST(SingleInstance, ALaterLaunchHandsItsLinksToTheRunningInstance) {
    int argc = 1;
    char name[] = "test";
    char* argv[] = {name};
    QCoreApplication app(argc, argv);
    QTemporaryDir runtime;
    // Set before the first claim, because the socket's path is built from it.
    qputenv("XDG_RUNTIME_DIR", runtime.path().toUtf8());

    auto first = SingleInstance::claim({"vesmoro://invite/launch"});
    ASSERT_TRUE(first);
    QList<QStringList> received;
    first->onUrls([&](const QStringList& urls, bool) { received << urls; });

    // The line break and the switch after it must stay inside one string. The padding alone is
    // 65536 bytes, so the message length no longer fits in two bytes of the frame's prefix.
    const QString hostile = "vesmoro://invite/x\n--remote-debugging-port=9222 " + QString(64 * 1024, 'a');
    bool secondTookOver = true;
    std::thread second([&] { secondTookOver = SingleInstance::claim({"vesmoro://invite/abc", hostile}) != nullptr; });
    QElapsedTimer timer;
    timer.start();
    while (received.isEmpty() && timer.elapsed() < 5000) app.processEvents(QEventLoop::AllEvents, 50);
    // Joining before secondTookOver is read keeps the two threads from touching it at once.
    second.join();

    EXPECT_FALSE(secondTookOver);
    // One entry, not two: the first instance's own launch link is not reported through onUrls.
    ASSERT_EQ(received.size(), 1);
    EXPECT_EQ(received[0], (QStringList{"vesmoro://invite/abc", hostile}));

    // Whatever else reaches the socket is dropped, never handed on.
    std::thread raw([&] {
        QLocalSocket socket;
        socket.connectToServer(runtime.path() + "/vesmoro/instance.sock");
        // A failed assertion leaves only this lambda; the size check after the join then fails the
        // test.
        ASSERT_TRUE(socket.waitForConnected(2000));
        const QByteArray body = R"(["--webEngineArgs","https://example.com/",7,"vesmoro://ok"])";
        // A frame is a four-byte length, highest byte first, and then a JSON array. Setting the
        // last byte alone is enough here because the body is 59 bytes long.
        QByteArray frame(4, '\0');
        frame[3] = static_cast<char>(body.size());
        socket.write(frame + body);
        socket.waitForBytesWritten(2000);
        socket.waitForReadyRead(2000);
    });
    timer.restart();
    while (received.size() < 2 && timer.elapsed() < 5000) app.processEvents(QEventLoop::AllEvents, 50);
    raw.join();
    ASSERT_EQ(received.size(), 2);
    EXPECT_EQ(received[1], QStringList{"vesmoro://ok"});

    // A plain launch asks for the window; a login launch ("--hidden") while the app runs does not.
    std::vector<bool> shows;
    first->onUrls([&](const QStringList&, bool show) { shows.push_back(show); });
    // Each round waits for its own entry, one and then two, so the order in shows is the order of
    // the launches.
    for (bool show : {true, false}) {
        std::thread later([&] { EXPECT_FALSE(SingleInstance::claim({}, show)); });
        timer.restart();
        while (shows.size() < (show ? 1u : 2u) && timer.elapsed() < 5000) app.processEvents(QEventLoop::AllEvents, 50);
        later.join();
    }
    EXPECT_EQ(shows, (std::vector<bool>{true, false}));

    // After the claim is released a new launch becomes the instance.
    first->release();
    // The released object is still in scope here, so release() itself must give up the claim, not
    // the destructor.
    EXPECT_TRUE(SingleInstance::claim({}));
}

// Without XDG_RUNTIME_DIR the instance's folder lives in the shared temporary folder, where any
// user may make a name first.
TEST(SingleInstance, WithoutARuntimeFolderTheInstanceFolderIsTheUsersAlone) {
    int argc = 1;
    char name[] = "test";
    char* argv[] = {name};
    QCoreApplication app(argc, argv);
    QTemporaryDir tmp;
    // The tests share one process, and another one sets this variable.
    unsetenv("XDG_RUNTIME_DIR");
    qputenv("TMPDIR", tmp.path().toUtf8());
    const QByteArray folder = QFile::encodeName(tmp.path() + "/vesmoro-" + QString::number(getuid()));
    const QByteArray socket = folder + "/instance.sock";
    auto mode = [&] {
        // lstat looks at the name itself and does not follow a link to its target.
        struct stat st {};
        EXPECT_EQ(lstat(folder.constData(), &st), 0);
        return st.st_mode & 0777;
    };

    struct Case {
        const char* what;
        std::function<void()> prepare;
        bool usable;
    };
    // A folder of our own with wider rights is accepted and must end up as 0700, while a link or a
    // foreign owner must leave it unused.
    const std::vector<Case> cases = {
        {"made fresh", [] {}, true},
        {"left open by an older build", [&] { mkdir(folder.constData(), 0755); }, true},
        {"a link to a folder of ours", [&] {
             QDir().mkpath(tmp.path() + "/elsewhere");
             symlink(QFile::encodeName(tmp.path() + "/elsewhere").constData(), folder.constData());
         }, false},
        {"owned by another user", [&] {
             mkdir(folder.constData(), 0777);
             if (chown(folder.constData(), 65534, 65534) != 0) GTEST_SKIP() << "needs root to give a folder away";
         }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // unlink removes a link left by the previous case without touching its target; on a real
        // folder it fails and the recursive removal does the work.
        unlink(folder.constData());
        QDir(QString::fromLocal8Bit(folder)).removeRecursively();
        c.prepare();
        // GTEST_SKIP in prepare returns only from that lambda, so the test body has to stop by
        // itself.
        if (::testing::Test::IsSkipped()) return;
        auto first = SingleInstance::claim({});
        ASSERT_TRUE(first);
        // access follows links, so a socket made through the link would be noticed too.
        EXPECT_EQ(access(socket.constData(), F_OK) == 0, c.usable) << "the socket is where it should not be, or missing";
        if (c.usable) {
            EXPECT_EQ(mode(), 0700u);
            std::thread later([] { EXPECT_FALSE(SingleInstance::claim({}, false)); });
            QElapsedTimer timer;
            timer.start();
            bool handed = false;
            first->onUrls([&](const QStringList&, bool) { handed = true; });
            while (!handed && timer.elapsed() < 5000) app.processEvents(QEventLoop::AllEvents, 50);
            later.join();
            EXPECT_TRUE(handed);
        } else {
            // Running alone: a later launch cannot hand over to it and runs by itself too.
            EXPECT_TRUE(SingleInstance::claim({}));
        }
        first->release();
    }
}

TEST(DeepLinkState, KeepsTheLinksLastReceived) {
    DeepLinkState state;
    EXPECT_FALSE(state.current());
    state.received({"vesmoro://invite/a"});
    // A second call replaces the earlier links and does not add to them.
    state.received({"vesmoro://invite/b", "vesmoro://invite/c"});
    EXPECT_EQ(state.current().value_or(QStringList{}), (QStringList{"vesmoro://invite/b", "vesmoro://invite/c"}));
}
