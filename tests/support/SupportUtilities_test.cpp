/*
 * Covers small helpers shared by the programs: trace name lookup, Simpson integration, character
 * skipping, elapsed time, the wrapper around a program's main routine, number conversion and
 * console output. The tests are independent of each other. Those that check printed text capture
 * standard output or standard error around the call.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "common/TestUtil.h"
#include "support/ElapsedTimer.h"
#include "support/ErrorReport.h"
#include "support/NameTable.h"
#include "support/ProgramEntry.h"
#include "support/Utilities.h"

namespace {

TEST(TraceNames, LookupIgnoresCaseOnly) {
  EXPECT_EQ(TRACE_CLIPPING, trace_name_to_id("clipping"));
  EXPECT_EQ(TRACE_CLIPPING, trace_name_to_id("Clipping"));
  EXPECT_EQ(TRACE_CLIPPING, trace_name_to_id("CLIPPING"));
  EXPECT_EQ(TRACE_NONE, trace_name_to_id("none"));
  EXPECT_EQ(TRACE_PLOT, trace_name_to_id("pLoT"));
  EXPECT_EQ(-1, trace_name_to_id(""));
  // Only the whole name matches: abbreviations and leading blanks are refused, and -1 stands for
  // no match.
  EXPECT_EQ(-1, trace_name_to_id("plo"));
  EXPECT_EQ(-1, trace_name_to_id(" plot"));
  EXPECT_EQ(-1, trace_name_to_id("verbose"));
}

TEST(TraceNames, IdOutsideTableGivesEmptyText) {
  EXPECT_STREQ("", name_table_entry(s_aszTraceName, s_iTraceCount, -1));
  // Valid ids run from 0 to the count less one, so the count itself is already outside.
  EXPECT_STREQ("", name_table_entry(s_aszTraceName, s_iTraceCount, s_iTraceCount));
  EXPECT_STREQ("proj", name_table_entry(s_aszTraceName, s_iTraceCount, TRACE_PROJECTIONS));
  EXPECT_STREQ("Projections", name_table_entry(s_aszTraceTitle, s_iTraceCount, TRACE_PROJECTIONS));
}

TEST(SimpsonIntegral, HandComputedCases) {
  const double one[] = {5};
  // One sample spans no interval, so the integral is 0. Two samples give the trapezoid (1 + 3) / 2
  // = 2.
  EXPECT_EQ(0, simpson_integral(0, 1, one, 1));
  const double two[] = {1, 3};
  EXPECT_EQ(2, simpson_integral(0, 1, two, 2));
  const double three[] = {0, 1, 4};
  EXPECT_DOUBLE_EQ((4 * 1 + 0 + 4) * (0.5 * (1.0 / 3.0)), simpson_integral(0, 1, three, 3));
  // n = 4 over [0, 3]: Simpson on the first three samples, trapezoid on the last interval.
  const double four[] = {0, 1, 4, 9};
  // The step is 1, so the parts are 8/3 and 6.5.
  EXPECT_DOUBLE_EQ((4 * 1 + 0 + 4) / 3.0 + (9 + 4) * 0.5, simpson_integral(0, 3, four, 4));
}

TEST(SimpsonIntegral, IsExactForCubicsWithOddCount) {
  // Eleven samples make ten intervals, an even number, so Simpson's rule covers them all with no
  // trapezoid at the end. The rule is exact for cubics, which leaves only rounding to the
  // tolerance.
  const int n = 11;
  double s[n];
  for (int i = 0; i < n; i++) {
    double x = -1 + 3.0 * i / (n - 1);
    s[i] = x * x * x - 2 * x + 1;
  }
  // integral of x^3 - 2x + 1 over [-1, 2] = (16 - 1)/4 - (4 - 1) + 3
  EXPECT_NEAR(15.0 / 4.0, simpson_integral(-1, 2, s, n), 1e-12);
}

TEST(SkipCharsInSet, Cases) {
  const char* text = "   12.5";
  EXPECT_EQ(text + 3, skip_chars_in_set(text, " "));
  // An empty set matches no character, so the pointer does not move.
  EXPECT_EQ(text, skip_chars_in_set(text, ""));
  const char* blanks = "    ";
  // A text made up wholly of skipped characters ends at its terminator.
  EXPECT_EQ(blanks + 4, skip_chars_in_set(blanks, " "));
}

TEST(ElapsedTimer, ReportLine) {
  struct FixedTimer : ElapsedTimer {
    // Setting the inherited field directly gives the report a fixed time to print.
    FixedTimer() { m_timeElapsed = 2.5; }
  } t;
  testutil::CaptureStdout cap;
  t.timerReport("Run time");
  EXPECT_EQ("Run time: 2.5 seconds\n", cap.finish());
}

TEST(ElapsedTimer, MeasuresForwardTime) {
  ElapsedTimer t;
  double e = t.timerEnd();
  EXPECT_GE(e, 0.0);
  // timerEnd stores the value it returns, so elapsed repeats it without measuring again.
  EXPECT_EQ(e, t.elapsed());
}

int returns_zero(int, char*[]) { return 0; }
int returns_one(int, char*[]) { return 1; }
int raises_fatal(int, char*[]) {
  error_report(ERR_FATAL, "Error writing header");
  // Reached only if the fatal report returned; the exit code 1 expected below shows that it throws
  // instead.
  return 0;
}
// An int is not a std::exception, so it tests the handler that has no message to print.
int raises_other(int, char*[]) { throw 42; }

TEST(ProgramEntry, ExitCodesAndExceptionLine) {
  char name[] = "prog";
  // The list ends in a null pointer, as the argv given to main does.
  char* argv[] = {name, nullptr};
  EXPECT_EQ(0, program_entry(1, argv, returns_zero));
  EXPECT_EQ(1, program_entry(1, argv, returns_one));

  testing::internal::CaptureStderr();
  EXPECT_EQ(1, program_entry(1, argv, raises_fatal));
  EXPECT_EQ("Exception: Error writing header\n", testing::internal::GetCapturedStderr());

  testing::internal::CaptureStderr();
  EXPECT_EQ(1, program_entry(1, argv, raises_other));
  EXPECT_EQ("Unknown exception\n", testing::internal::GetCapturedStderr());
}

TEST(ProgramEntry, WholeNumberConversions) {
  int i = 0;
  double d = 0;
  EXPECT_TRUE(str_to_int("-12", i));
  EXPECT_EQ(-12, i);
  EXPECT_FALSE(str_to_int("12x", i));
  EXPECT_FALSE(str_to_int("", i));
  // Too large for a 32-bit int, so it is refused rather than wrapped.
  EXPECT_FALSE(str_to_int("99999999999", i));
  EXPECT_TRUE(str_to_double("2.5e1", d));
  EXPECT_EQ(25, d);
  EXPECT_FALSE(str_to_double("1.5.", d));
  // Text that strtod would accept as not-a-number or infinity is refused, and so is a value that
  // overflows a double.
  for (const char* bad : {"nan", "inf", "-inf", "1e999", ""})
    EXPECT_FALSE(str_to_double(bad, d)) << bad;
  // A number option's empty argument reads as 0; anything else converts whole.
  i = 7;
  d = 7;
  EXPECT_TRUE(option_to_int("", i));
  EXPECT_EQ(0, i);
  EXPECT_TRUE(option_to_double("", d));
  EXPECT_EQ(0, d);
  EXPECT_FALSE(option_to_int("3x", i));
  EXPECT_FALSE(option_to_double("nan", d));
  EXPECT_STREQ(TOMO_VERSION, program_version_text());
  EXPECT_STREQ("tomobuild", program_basename("/usr/bin/tomobuild"));
  EXPECT_STREQ("tomobuild", program_basename("tomobuild"));
}

TEST(ConsoleRoutines, WriteAndTone) {
  testutil::CaptureStdout cap;
  console_write("abc");
  // The tone comes out as a single bell character, whatever pitch and length are asked for here.
  console_tone(8000, 0.05);
  EXPECT_EQ(std::string("abc\a"), cap.finish());
}

}  // namespace
