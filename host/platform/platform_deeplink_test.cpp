#include <gtest/gtest.h>
#include <stdlib.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLocalSocket>
#include <QTemporaryDir>

#include <thread>

#include "platform/platform_deeplink.h"

using namespace vesmoro::platform;

TEST(DeepLink, RecognisesOnlyTheVesmoroScheme) {
    for (const char* yes : {"vesmoro://invite/abc", "VESMORO://auth?code=1", "vesmoro:x"}) EXPECT_TRUE(isDeepLink(yes));
    for (const char* no : {"", "vesmoro", "--remote-debugging-port=9222", "--webEngineArgs", "https://vesmoro/",
                           " vesmoro://x", "vesmoro-app://app/index.html"})
        EXPECT_FALSE(isDeepLink(no)) << no;
    EXPECT_EQ(deepLinksIn({"/usr/bin/vesmoro", "--hidden", "vesmoro://invite/a", "--remote-debugging-port=1",
                           "vesmoro://auth?code=2"}),
              (std::vector<std::string>{"vesmoro://invite/a", "vesmoro://auth?code=2"}));
    EXPECT_TRUE(deepLinksIn({"vesmoro://only-the-program-name"}).empty());
}

TEST(SingleInstance, ALaterLaunchHandsItsLinksToTheRunningInstance) {
    int argc = 1;
    char name[] = "test";
    char* argv[] = {name};
    QCoreApplication app(argc, argv);
    QTemporaryDir runtime;
    qputenv("XDG_RUNTIME_DIR", runtime.path().toUtf8());

    auto first = SingleInstance::claim({"vesmoro://invite/launch"});
    ASSERT_TRUE(first);
    QList<QStringList> received;
    first->onUrls([&](const QStringList& urls) { received << urls; });

    const QString hostile = "vesmoro://invite/x\n--remote-debugging-port=9222 " + QString(64 * 1024, 'a');
    bool secondTookOver = true;
    std::thread second([&] { secondTookOver = SingleInstance::claim({"vesmoro://invite/abc", hostile}) != nullptr; });
    QElapsedTimer timer;
    timer.start();
    while (received.isEmpty() && timer.elapsed() < 5000) app.processEvents(QEventLoop::AllEvents, 50);
    second.join();

    EXPECT_FALSE(secondTookOver);
    ASSERT_EQ(received.size(), 1);
    EXPECT_EQ(received[0], (QStringList{"vesmoro://invite/abc", hostile}));

    // Whatever else reaches the socket is dropped, never handed on.
    std::thread raw([&] {
        QLocalSocket socket;
        socket.connectToServer(runtime.path() + "/vesmoro/instance.sock");
        ASSERT_TRUE(socket.waitForConnected(2000));
        const QByteArray body = R"(["--webEngineArgs","https://example.com/",7,"vesmoro://ok"])";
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

    // After the claim is released a new launch becomes the instance.
    first->release();
    EXPECT_TRUE(SingleInstance::claim({}));
}

TEST(DeepLinkState, KeepsTheLinksLastReceived) {
    DeepLinkState state;
    EXPECT_FALSE(state.current());
    state.received({"vesmoro://invite/a"});
    state.received({"vesmoro://invite/b", "vesmoro://invite/c"});
    EXPECT_EQ(state.current().value_or(QStringList{}), (QStringList{"vesmoro://invite/b", "vesmoro://invite/c"}));
}
