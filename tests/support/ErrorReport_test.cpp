/*
 * Checks what error_report writes, counts and throws by capturing standard output and comparing it
 * with the expected text. The count is state shared by all reports, so the fixture resets it
 * before and after each test. Warnings and severe errors print in full up to the nineteenth, the
 * twentieth gives way to the banner, and later ones are silent. Traces stay outside the count,
 * while a fatal error is thrown instead of printed.
 */
#include "support/ErrorReport.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "common/TestUtil.h"

namespace {

const char* const kBanner =
    "*****************************************************************\n"
    "***   M A X I M U M   E R R O R   C O U N T   R E A C H E D   ***\n"
    "***                                                           ***\n"
    "***           No further errors will be reported              ***\n"
    "*****************************************************************\n";

class ErrorReportTest : public ::testing::Test {
 protected:
  void SetUp() override { error_report_reset(); }
  void TearDown() override { error_report_reset(); }
};

TEST_F(ErrorReportTest, TraceIsNeitherWrittenNorCounted) {
  testutil::CaptureStdout cap;
  // Thirty is past the limit of twenty, so if traces were counted, the warnings below would be
  // silent.
  for (int i = 0; i < 30; i++)
    error_report(ERR_TRACE, "trace %d", i);
  for (int i = 1; i <= 19; i++)
    error_report(ERR_WARNING, "w%d", i);
  std::string out = cap.finish();
  std::string expected;
  for (int i = 1; i <= 19; i++)
    expected += "WARNING ERROR: w" + std::to_string(i) + "\n";
  EXPECT_EQ(expected, out);
  EXPECT_EQ(19, error_report_count());
}

TEST_F(ErrorReportTest, TwentiethMessageIsTheBannerAndLaterOnesAreSilent) {
  testutil::CaptureStdout cap;
  // Messages 1 to 19 print, 20 becomes the banner, and 21 to 25 print nothing but still raise the
  // count to 25.
  for (int i = 1; i <= 25; i++)
    error_report(i % 2 ? ERR_WARNING : ERR_SEVERE, "m%d", i);
  std::string out = cap.finish();
  std::string expected;
  for (int i = 1; i <= 19; i++)
    expected += std::string(i % 2 ? "WARNING ERROR: " : "SEVERE ERROR: ") + "m" + std::to_string(i) + "\n";
  expected += kBanner;
  EXPECT_EQ(expected, out);
  EXPECT_EQ(25, error_report_count());
}

TEST_F(ErrorReportTest, FatalIsThrownWithItsTextAndUsesUpTheCount) {
  testutil::CaptureStdout cap;
  // Nineteen warnings leave the twentieth place, the banner's, to the fatal error.
  for (int i = 0; i < 19; i++)
    error_report(ERR_WARNING, "w");
  try {
    error_report(ERR_FATAL, "Error reading projection file");
    FAIL() << "no exception";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ("Error reading projection file", e.what());
  }
  // This is the twenty-first report, so neither its text nor the banner may appear.
  error_report(ERR_WARNING, "after");
  std::string out = cap.finish();
  EXPECT_EQ(std::string::npos, out.find("M A X I M U M"));
  EXPECT_EQ(std::string::npos, out.find("after"));
  EXPECT_EQ(std::string::npos, out.find("FATAL"));
}

TEST_F(ErrorReportTest, FatalAfterTheLimitStillRaisesFullText) {
  testutil::CaptureStdout cap;
  for (int i = 0; i < 30; i++)
    error_report(ERR_WARNING, "w");
  EXPECT_THROW(
      {
        try {
          error_report(ERR_FATAL, "late %s", "fatal");
        } catch (const std::runtime_error& e) {
          EXPECT_STREQ("late fatal", e.what());
          // Rethrown so that EXPECT_THROW sees the exception after its text is checked.
          throw;
        }
      },
      std::runtime_error);
}

TEST_F(ErrorReportTest, IllegalSeverityIsWrittenWithItsNumber) {
  testutil::CaptureStdout cap;
  error_report(7, "Invalid geometry type %d [Backproject::Backproject]", 3);
  EXPECT_EQ("Illegal error severity #7: Invalid geometry type 3 [Backproject::Backproject]\n", cap.finish());
}

TEST_F(ErrorReportTest, LongMessageIsCutAt2000Characters) {
  std::string longText(2500, 'x');
  testutil::CaptureStdout cap;
  // The cut applies to the formatted message alone; prefix and newline come on top of the 2000
  // characters.
  error_report(ERR_WARNING, "%s", longText.c_str());
  EXPECT_EQ("WARNING ERROR: " + std::string(2000, 'x') + "\n", cap.finish());
}

TEST_F(ErrorReportTest, WouldPrintFollowsTheCount) {
  EXPECT_FALSE(error_report_would_print(ERR_TRACE));
  // Skipped reports count like written ones.
  for (int i = 0; i < 19; i++)
    error_report_skip(ERR_WARNING);
  EXPECT_TRUE(error_report_would_print(ERR_WARNING));  // the banner is still due
  error_report_skip(ERR_WARNING);
  EXPECT_FALSE(error_report_would_print(ERR_WARNING));
  EXPECT_TRUE(error_report_would_print(ERR_FATAL));
}

}  // namespace
