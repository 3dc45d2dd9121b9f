#pragma once
// The start-up check of the settings (CheckSettings on the game's own list) over what a
// test's Lua state holds, so a fixture never runs a test on a value the server would
// refuse to start with. A fixture sets only the settings its modules read: those the
// state does not hold are left out. Main thread only.

#include <gtest/gtest.h>

namespace Talvik {
class LuaSys;
}

namespace korvath_test {

// Success when start-up accepts every listed setting the state holds; else a failure
// naming each one it refuses (the check prints why).
::testing::AssertionResult StartUpAccepts(Talvik::LuaSys* lua);

}  // namespace korvath_test
