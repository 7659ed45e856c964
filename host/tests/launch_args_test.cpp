/*
 * Checks how the command line is read: the hidden start flag must match an argument after the
 * program name exactly, at any position, and the toolkit is given the program name alone.
 */
#include <gtest/gtest.h>

#include "app/launch_args.h"

namespace vesmoro::app {
namespace {

TEST(LaunchArgs, HiddenIsExactAndAnywhere) {
  EXPECT_TRUE(wants_hidden_start({"vesmoro", "--hidden"}));
  EXPECT_TRUE(wants_hidden_start({"vesmoro", "vesmoro://invite/abc", "--hidden"}));
  EXPECT_FALSE(wants_hidden_start({"vesmoro"}));
  EXPECT_FALSE(wants_hidden_start({"vesmoro", "--Hidden"}));
  EXPECT_FALSE(wants_hidden_start({"vesmoro", "--hidden=1"}));
  EXPECT_FALSE(wants_hidden_start({"vesmoro", "--hidden "}));
  EXPECT_FALSE(wants_hidden_start({"--hidden"}));  // the program name is not an argument
}

TEST(LaunchArgs, ToolkitSeesOnlyTheProgramName) {
  // Switches such as -platform would change how the toolkit runs, so they are dropped along with
  // the host's own flag.
  auto args = toolkit_arguments({"/opt/vesmoro", "--remote-debugging-port=9999", "--webEngineArgs",
                                 "--remote-debugging-port=9998", "-platform", "offscreen", "--hidden"});
  EXPECT_EQ(args, std::vector<std::string>{"/opt/vesmoro"});
}

}  // namespace
}  // namespace vesmoro::app
