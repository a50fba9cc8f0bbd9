#include <gtest/gtest.h>
TEST(MergeGui, Placeholder) {}
