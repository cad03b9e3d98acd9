#include "app/logo.h"

#include <gtest/gtest.h>

namespace qp {
namespace {

TEST(LogoTest, AThirdOfTheScreenAThirdFromTheLowerLeftCorner) {
  const LogoGeometry g = LogoPlacement(1920, 1080);
  EXPECT_EQ(g.width, 640);
  EXPECT_EQ(g.height, 360);
  EXPECT_EQ(g.x, 640);
  EXPECT_EQ(g.y, 1080 - 360 - 360);  // its bottom edge a third above the screen's
  const LogoGeometry unknown = LogoPlacement(0, 768);
  EXPECT_EQ(unknown.width, 213);
  EXPECT_EQ(unknown.height, 160);
}

}  // namespace
}  // namespace qp
