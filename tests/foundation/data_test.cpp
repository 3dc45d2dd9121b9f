#include "framework/foundation/data.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

using Talvik::Data;

TEST(DataTest, NewValueIsNil) {
    Data d;
    EXPECT_TRUE(d.IsNil());
    EXPECT_EQ(d.GetType(), Talvik::DATA_NIL);
    EXPECT_EQ(d.GetNum(), 0);
}
}  // namespace
