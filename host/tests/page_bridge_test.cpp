// The bridge across a reload: the new document starts its call and channel ids at 1 again, so
// nothing meant for the old one (a reply still due, a channel message, a registration's reset)
// may reach it.
#include <gtest/gtest.h>

#include <QCoreApplication>

#include "bridge/page_bridge.h"

namespace vesmoro::bridge {
namespace {

class PageBridgeTest : public ::testing::Test {
 protected:
  PageBridgeTest()
      : catalogue_(main_window_permissions(), [](std::function<void()> task) { task(); }),
        bridge_([] { return QUrl("vesmoro-app://app/index.html"); }) {
    // A command whose reply the test gives when it likes, as a slow one would.
    catalogue_.add({"slow", {}, Runs::Sync, [this](const Json&, Reply reply) { held_.push_back(std::move(reply)); }});
    catalogue_.add({"fast", {}, Runs::Sync, [](const Json&, Reply reply) { reply(Outcome::success("done")); }});
    bridge_.set_catalogue(&catalogue_);
    bridge_.on_page_reset([this] { ++resets_; });
    QObject::connect(&bridge_, &PageBridge::replied, [this](const QString& page, double id, bool, const QString& json) {
      replies_.push_back({page, id, json});
    });
    QObject::connect(&bridge_, &PageBridge::channelMessage, [this](const QString& page, double, const QString&) {
      messages_.push_back(page);
    });
  }

  struct Sent {
    QString page;
    double id;
    QString json;
  };

  void call(const QString& page, double id, const QString& command) {
    bridge_.invoke(bridge_.token(), page, id, command, QStringLiteral("{}"));
  }

  Catalogue catalogue_;
  PageBridge bridge_;
  std::vector<Reply> held_;
  int resets_ = 0;
  std::vector<Sent> replies_;
  std::vector<QString> messages_;
};

TEST_F(PageBridgeTest, NothingOfTheOldDocumentReachesTheNewOne) {
  call("first", 1, "slow");
  ASSERT_EQ(held_.size(), 1u);
  EXPECT_EQ(resets_, 1);  // the first document's arrival ends whatever was before it

  bridge_.send_to_channel(1, "queued before the reload");
  bridge_.end_page();  // the reload starts
  EXPECT_EQ(resets_, 2);
  held_[0](Outcome::success("late"));
  QCoreApplication::processEvents();
  EXPECT_TRUE(replies_.empty()) << "a reply of the old document was sent";
  EXPECT_TRUE(messages_.empty()) << "a channel message of the old document was sent";

  // The old document's calls are neither run nor answered once it has gone.
  call("first", 2, "slow");
  EXPECT_EQ(held_.size(), 1u);

  call("second", 1, "fast");
  ASSERT_EQ(replies_.size(), 1u);
  EXPECT_EQ(replies_[0].page, "second");
  EXPECT_EQ(replies_[0].id, 1.0);
  EXPECT_EQ(replies_[0].json, "\"done\"");
  bridge_.send_to_channel(1, "for the new document");
  QCoreApplication::processEvents();
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_EQ(messages_[0], "second");

  // A call without the token cannot make its document the current one.
  bridge_.invoke("wrong", "third", 1, "fast", "{}");
  call("second", 2, "fast");
  ASSERT_EQ(replies_.size(), 3u);
  EXPECT_EQ(replies_[2].page, "second");
}

}  // namespace
}  // namespace vesmoro::bridge
