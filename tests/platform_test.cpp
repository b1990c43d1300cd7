#include <gtest/gtest.h>

#include "platform/SysUtils.h"

TEST(MulDiv, RoundsHalvesUp) {
    EXPECT_EQ(MulDiv(1145, 125, 1000), 143);
    EXPECT_EQ(MulDiv(1148, 125, 1000), 144);
}
