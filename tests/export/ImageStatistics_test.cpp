#include "export/ImageStatistics.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

struct Stats {
  double min = 99, max = 99, mean = 99, mode = 99, median = 99, stddev = 99;
};

Stats stats_of(const std::vector<double>& values, int n = -1) {
  Stats s;
  vector_statistics(values, n < 0 ? static_cast<int>(values.size()) : n, s.min, s.max, s.mean,
                    s.mode, s.median, s.stddev);
  return s;
}

struct StatsCase {
  const char* name;
  std::vector<double> values;
  double min, max, mean, mode, median, stddev;
};

// The population deviation worked out directly, two passes in order.
double population_stddev(const std::vector<double>& values) {
  double mean = 0;
  for (double v : values)
    mean += v;
  mean /= values.size();
  double squares = 0;
  for (double v : values)
    squares += (v - mean) * (v - mean);
  return std::sqrt(squares / values.size());
}

TEST(VectorStatistics, GivesTheSixNumbersOfKnownSequences) {
  std::vector<double> manyMiddles(50, 512.2);
  manyMiddles.push_back(1023);
  manyMiddles.insert(manyMiddles.begin(), 0);
  const std::vector<double> tie = {10, 5, 1, 0, 5, 1};
  const StatsCase cases[] = {
      // bins 0, 341, 682, 1023 hold one value each: the first tied bin wins
      {"one to four", {1, 2, 3, 4}, 1, 4, 2.5, 1, 2.5, std::sqrt(1.25)},
      {"two zeros and ten", {0, 0, 10}, 0, 10, 10.0 / 3, 0, 0, std::sqrt(200.0 / 9)},
      // the mode is the lower edge of bin 512, whose width is 1
      {"many in the middle", manyMiddles, 0, 1023, (50 * 512.2 + 1023) / 52, 512, 512.2,
       population_stddev(manyMiddles)},
      // bins 102 and 512 tie with two values each; the lower one wins
      {"tie between two bins", tie, 0, 10, 22.0 / 6, 102 * 10 / 1023.0, 3,
       population_stddev(tie)},
      {"constant", {5, 5, 5}, 5, 5, 5, 5, 5, 0},
      {"single value", {-7.5}, -7.5, -7.5, -7.5, -7.5, -7.5, 0},
      {"unsorted odd count", {9, -1, 4, 2, 7}, -1, 9, 4.2, -1, 4, std::sqrt(62.8 / 5)},
  };
  for (const StatsCase& c : cases) {
    SCOPED_TRACE(c.name);
    Stats s = stats_of(c.values);
    EXPECT_DOUBLE_EQ(s.min, c.min);
    EXPECT_DOUBLE_EQ(s.max, c.max);
    EXPECT_DOUBLE_EQ(s.mean, c.mean);
    EXPECT_NEAR(s.mode, c.mode, 1e-9);
    EXPECT_DOUBLE_EQ(s.median, c.median);
    EXPECT_NEAR(s.stddev, c.stddev, 1e-12);
  }
}

TEST(VectorStatistics, UsesOnlyTheFirstNValues) {
  Stats s = stats_of({1, 2, 3, 100, -100}, 3);
  EXPECT_EQ(s.min, 1);
  EXPECT_EQ(s.max, 3);
  EXPECT_EQ(s.mean, 2);
  EXPECT_EQ(s.median, 2);
}

TEST(VectorStatistics, NoValuesGiveZeros) {
  for (int n : {0, -3}) {
    Stats s = stats_of({}, n);
    EXPECT_EQ(s.min, 0);
    EXPECT_EQ(s.max, 0);
    EXPECT_EQ(s.mean, 0);
    EXPECT_EQ(s.mode, 0);
    EXPECT_EQ(s.median, 0);
    EXPECT_EQ(s.stddev, 0);
  }
}

// Values that are not numbers or not finite must neither index outside the
// histogram nor break the median's ordering (the sanitizer build catches an
// index out of range).
TEST(VectorStatistics, SurvivesValuesThatAreNotFiniteNumbers) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();

  Stats s = stats_of({1, nan, 3});
  EXPECT_EQ(s.min, 1);
  EXPECT_EQ(s.max, 3);
  EXPECT_EQ(s.median, 3);  // a NaN orders after every number
  EXPECT_EQ(s.mode, 1);

  s = stats_of({nan, 1, 2, nan});
  EXPECT_TRUE(std::isnan(s.mean));

  s = stats_of({0, inf, 2});
  EXPECT_EQ(s.min, 0);
  EXPECT_EQ(s.max, inf);
  EXPECT_EQ(s.mode, 0);
  EXPECT_EQ(s.median, 2);

  std::vector<double> mixed;
  for (int i = 0; i < 200; i++)
    mixed.push_back(i % 3 == 1 ? nan : (i % 3 == 2 ? -inf : i));
  s = stats_of(mixed);
  EXPECT_EQ(s.min, -inf);
}

}  // namespace
