/*
 * Checks switch parsing against literal command numbers, so a renumbered command fails here too.
 */
#include "app/command_line.h"

#include <gtest/gtest.h>

namespace qp {
namespace {

TEST(CommandLineTest, SecondCharacterSelectsTheCommandInOrder) {
  EXPECT_EQ(SwitchCommands({"/I", "-q"}), (std::vector<int>{5019, 4076}));
  EXPECT_EQ(SwitchCommands({"-p", "xC", "/vERBOSE", "-e"}),
            (std::vector<int>{401, 402, 4110, 4074}));
  // "I" is a known letter but stands first, where it counts as the prefix.
  EXPECT_EQ(SwitchCommands({"I", "", "-x", "-"}), std::vector<int>{});
}

}  // namespace
}  // namespace qp
