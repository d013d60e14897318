/*
 * Pins down what HMFormat prints for each conversion, for null text, and for too few or too many
 * arguments.
 */
#include "logs/Format.h"

#include <gtest/gtest.h>

namespace {

TEST(Format, Conversions) {
  std::string name = "Mail";
  EXPECT_EQ(HMFormat("app=%@ n=%ld", name, int64_t{-4}), "app=Mail n=-4");
  EXPECT_EQ(HMFormat("%d|%lu|%s", 7, size_t{8}, "x"), "7|8|x");
  // 2.5 is an exact tie and goes to the even 2, while -0.05 is stored slightly beyond the tie and
  // becomes -0.1.
  EXPECT_EQ(HMFormat("%.3f %.1f %.0f", 1.23456, -0.05, 2.5), "1.235 -0.1 2");
  EXPECT_EQ(HMFormat("%02ld-%@.png", 3, "Set Up Hollowmere"), "03-Set Up Hollowmere.png");
  EXPECT_EQ(HMFormat("100%% done"), "100% done");
  EXPECT_EQ(HMFormat("%@", std::string_view("a\nb")), "a\nb");
  EXPECT_EQ(HMFormat("%ld", int64_t{9000000000}), "9000000000");
  // The sign survives rounding to zero.
  EXPECT_EQ(HMFormat("%.0f", -0.2), "-0");
  const char* none = nullptr;
  EXPECT_EQ(HMFormat("[%@]", none), "[(null)]");
}

TEST(Format, MissingArgumentsPrintNothing) {
  EXPECT_EQ(HMFormat("a=%@ b=%d", "x"), "a=x b=");
  EXPECT_EQ(HMFormat("plain", 1, 2), "plain");
}

TEST(Format, ArgumentsAreNeverReadAsFormats) { EXPECT_EQ(HMFormat("%@", "%s %n %d"), "%s %n %d"); }

}  // namespace
