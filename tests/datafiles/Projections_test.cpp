/*
 * Checks the life of a Projections object in memory, from its empty, time-stamped start through
 * allocating, freeing and allocating its view table again, and the names given to geometry ids.
 */
#include "datafiles/Projections.h"

#include <gtest/gtest.h>

#include <ctime>

#include "common/TestUtil.h"
#include "support/ErrorReport.h"

TEST(Projections, DefaultIsEmptyAndStampedNow) {
  std::time_t before = std::time(nullptr);
  Projections proj;
  std::time_t after = std::time(nullptr);
  EXPECT_EQ(proj.nView, 0);
  EXPECT_EQ(proj.nDet, 0);
  EXPECT_EQ(proj.m_projData, nullptr);
  EXPECT_EQ(proj.remark, "");
  EXPECT_EQ(proj.filename, "");
  EXPECT_EQ(proj.label.labelType, LABEL_HISTORY);
  bool matched = false;
  // The clock may tick while the object is built, so a match with the time before or the time
  // after is enough. Year and month are compared raw, as years since 1900 and months from 0.
  for (std::time_t t : {before, after}) {
    std::tm tm{};
    localtime_r(&t, &tm);
    matched |= proj.year == tm.tm_year && proj.month == tm.tm_mon && proj.day == tm.tm_mday &&
               proj.hour == tm.tm_hour && proj.minute == tm.tm_min && proj.second == tm.tm_sec;
  }
  EXPECT_TRUE(matched);
}

TEST(Projections, SetupAllocatesOnlyForPositiveCounts) {
  // One count of zero or less is enough to leave the table null.
  struct Case {
    int nView, nDet;
    bool table;
  } cases[] = {{3, 0, false}, {0, 5, false}, {-2, 5, false}, {3, -4, false}, {2, 3, true}};
  for (const Case& c : cases) {
    Projections proj;
    proj.setup(c.nView, c.nDet);
    EXPECT_EQ(proj.m_projData != nullptr, c.table) << c.nView << " " << c.nDet;
    if (c.table)
      for (int v = 0; v < c.nView; v++) {
        ASSERT_NE(proj.m_projData[v], nullptr);
        EXPECT_EQ(proj.m_projData[v]->nDet, c.nDet);
        for (int i = 0; i < c.nDet; i++)
          proj.m_projData[v]->detValues[i] = 1.0f;
      }
  }
}

TEST(Projections, FreeTwiceAndReallocate) {
  Projections proj;
  proj.setup(4, 2);
  proj.freeProjData();
  // The first call set the pointer to null, so this one has nothing to release.
  proj.freeProjData();
  EXPECT_EQ(proj.m_projData, nullptr);
  proj.setup(1, 1);
  ASSERT_NE(proj.m_projData, nullptr);
  // A second allocation without a release warns and keeps one table.
  error_report_reset();
  testutil::CaptureStdout capture;
  proj.setup(2, 2);
  EXPECT_EQ(capture.finish(), "WARNING ERROR: m_projData != NULL [newProjData]\n");
  ASSERT_NE(proj.m_projData, nullptr);
  // Index 1 exists only in the new table of two views, not in the earlier one of a single view.
  EXPECT_EQ(proj.m_projData[1]->nDet, 2);
}

TEST(Projections, GeometryIdToName) {
  // Ids outside 0 to 2 give an empty string, which EXPECT_STREQ tells apart from a null pointer.
  struct Case {
    int id;
    const char* name;
  } cases[] = {{-1, ""}, {0, "parallel"}, {1, "equiangular"}, {2, "equilinear"}, {3, ""}};
  for (const Case& c : cases)
    EXPECT_STREQ(geometry_id_to_name(c.id), c.name) << c.id;
  EXPECT_EQ(s_iGeometryCount, 3);
  EXPECT_STREQ(s_aszGeometryTitle[1], "Equiangular");
}
