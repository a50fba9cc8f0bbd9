/*
 * Runs the tests linked into this program and returns their combined result as the exit code.
 */
#include <gtest/gtest.h>

#include "platform/testing/wxtest.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
