/*
 * Checks that App_Main returns 0 when called without arguments.
 */
#include <gtest/gtest.h>

#include "core/app_main.h"

TEST(AppMain, Placeholder) { EXPECT_EQ(App_Main(0, nullptr), 0); }
