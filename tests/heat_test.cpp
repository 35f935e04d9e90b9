/*
 * Pins the first number the generator gives after one fixed seed.
 */
#include <gtest/gtest.h>
#include "heat/heat.h"
TEST(Lcg, Seeded) { program::lcg::srand(24662); EXPECT_EQ(program::lcg::rand(), 20906); }
