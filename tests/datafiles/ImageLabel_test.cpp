/*
 * Tests ImageLabel on its own: its date fields, their text form, printing and copying. The fields
 * hold the raw std::tm convention, year since 1900 and month from 0, and getDateString() converts
 * them for display and also keeps the result in dateString. Tests that compare text set a fixed
 * date first.
 */
#include "datafiles/ImageLabel.h"

#include <gtest/gtest.h>

#include <ctime>
#include <sstream>

namespace {

ImageLabel dated_label(int type, const std::string& text, double calcTime) {
  ImageLabel label(type, text, calcTime);
  label.setDateTime(101, 0, 5, 9, 7, 3);
  return label;
}

bool fields_match(const ImageLabel& label, const std::tm& t) {
  return label.year == t.tm_year && label.month == t.tm_mon && label.day == t.tm_mday &&
         label.hour == t.tm_hour && label.minute == t.tm_min && label.second == t.tm_sec;
}

}  // namespace

TEST(ImageLabel, StampsRawLocalTimeAtConstruction) {
  // The clock may tick while the label is made, so its time is bracketed by two readings, and
  // matching either one is enough.
  std::time_t before = std::time(nullptr);
  ImageLabel label;
  std::time_t after = std::time(nullptr);
  std::tm tb{}, ta{};
  localtime_r(&before, &tb);
  localtime_r(&after, &ta);
  EXPECT_TRUE(fields_match(label, tb) || fields_match(label, ta));
  EXPECT_EQ(label.labelType, 0);
  EXPECT_EQ(label.calcTime, 0.0);
  EXPECT_EQ(label.labelText, "");
}

TEST(ImageLabel, DateStringConvertsStoredConvention) {
  // Year 100 and month 11 become 12 and 2000. A one-digit month is padded with a space, the day
  // and the time with zeros.
  struct Case {
    int date[6];
    const char* text;
  } cases[] = {
      {{100, 11, 31, 23, 59, 59}, "12/31/2000 23:59:59"},
      {{101, 0, 5, 9, 7, 3}, " 1/05/2001 09:07:03"},
  };
  for (const Case& c : cases) {
    ImageLabel label;
    label.setDateTime(c.date[0], c.date[1], c.date[2], c.date[3], c.date[4], c.date[5]);
    EXPECT_EQ(label.getDateString(), c.text);
    EXPECT_EQ(label.dateString, c.text);
    int d[6];
    label.getDateTime(d[0], d[1], d[2], d[3], d[4], d[5]);
    for (int i = 0; i < 6; i++)
      EXPECT_EQ(d[i], c.date[i]);
  }
}

TEST(ImageLabel, SetDateTimeKeepsLow16Bits) {
  ImageLabel label;
  // 65543 keeps 7 and -1 becomes 65535; nothing is clamped or refused.
  label.setDateTime(65536 + 7, -1, 5, 9, 7, 3);
  EXPECT_EQ(label.year, 7);
  EXPECT_EQ(label.month, 65535);
}

TEST(ImageLabel, PrintsEachLabelTypeInItsForm) {
  // The calc time is printed for type 1 alone; the note has 3 and shows none. 12.34567 becomes
  // 12.3457 through the stream's default of six significant digits.
  struct Case {
    int type;
    const char* text;
    double calcTime;
    const char* printed;
  } cases[] = {
      {1, "abc", 0, "History: \n  abc\n  calc time = 0 secs\n  Timestamp =  1/05/2001 09:07:03\n"},
      {1, "run", 12.34567,
       "History: \n  run\n  calc time = 12.3457 secs\n  Timestamp =  1/05/2001 09:07:03\n"},
      {2, "note text", 3, "Note: note text\n  Timestamp =  1/05/2001 09:07:03\n"},
      {5, "x", 0, "Unknown (5): x\n  Timestamp =  1/05/2001 09:07:03\n"},
      {0, "", 0, "Unknown (0): \n  Timestamp =  1/05/2001 09:07:03\n"},
  };
  for (const Case& c : cases) {
    ImageLabel label = dated_label(c.type, c.text, c.calcTime);
    std::ostringstream os;
    EXPECT_EQ(&label.print(os), &os);
    EXPECT_EQ(os.str(), c.printed) << "type " << c.type;
  }
}

TEST(ImageLabel, CopyCarriesSourceDateButNotDateCache) {
  ImageLabel source = dated_label(2, "text", 1.5);
  // Fills the cached string of the source; without this the empty one in the copy would prove
  // nothing.
  source.getDateString();
  ImageLabel copy(source);
  EXPECT_EQ(copy.labelType, 2);
  EXPECT_EQ(copy.labelText, "text");
  EXPECT_EQ(copy.calcTime, 1.5);
  EXPECT_EQ(copy.year, 101);
  EXPECT_EQ(copy.day, 5);
  EXPECT_EQ(copy.second, 3);
  EXPECT_EQ(copy.dateString, "");
  source.labelText = "changed";
  EXPECT_EQ(copy.labelText, "text");
}
