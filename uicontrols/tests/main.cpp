#include <gtest/gtest.h>

#include "uicontrols/tests/gui_env.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::AddGlobalTestEnvironment(new GuiEnv);
  return RUN_ALL_TESTS();
}
