/*
 * Tests what ImageArrayFile does in memory: shape and allocation of the pixel arrays, the size
 * limit, bounds and spacing, and the label list. Pixels are addressed as arrayData[column][row],
 * and a complex image carries a second table of the same shape in imaginaryData. No test here
 * reads or writes a file.
 */
#include "datafiles/ImageArrayFile.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>

TEST(ImageArrayFile, NewFloatImageHasColumnsOfRows) {
  ImageArrayFile image(3, 2, DATA_TYPE_REAL);
  EXPECT_EQ(image.nx, 3);
  EXPECT_EQ(image.ny, 2);
  EXPECT_EQ(image.pixelSize, 4);
  EXPECT_EQ(image.pixelFormat, PIXEL_FLOAT32);
  EXPECT_EQ(image.dataType, DATA_TYPE_REAL);
  // 3 * 2 pixels of 4 bytes each.
  EXPECT_EQ(image.arraySize, 24);
  ASSERT_NE(image.arrayData, nullptr);
  EXPECT_EQ(image.imaginaryData, nullptr);
  EXPECT_EQ(image.spacingKnown, 0);
  EXPECT_EQ(image.boundsKnown, 0);
  EXPECT_EQ(image.reserved0, 0.0);
  EXPECT_EQ(image.reserved1, 1.0);
  EXPECT_EQ(image.m_headersize, 0);
  EXPECT_TRUE(image.labels.empty());
  // Every pixel of every column is addressable (the sanitizer build checks).
  for (int ix = 0; ix < 3; ix++)
    for (int iy = 0; iy < 2; iy++)
      image.arrayData[ix][iy] = static_cast<float>(ix * 10 + iy);
  EXPECT_EQ(image.arrayData[2][1], 21.0f);
}

TEST(ImageArrayFile, ComplexImageClearsBothArrays) {
  ImageArrayFile image(2, 3, DATA_TYPE_COMPLEX);
  ASSERT_NE(image.arrayData, nullptr);
  ASSERT_NE(image.imaginaryData, nullptr);
  // Nonzero values go in first, so the zeros checked below can only come from arrayDataClear().
  for (int ix = 0; ix < 2; ix++)
    for (int iy = 0; iy < 3; iy++) {
      image.arrayData[ix][iy] = 1.0f;
      image.imaginaryData[ix][iy] = 2.0f;
    }
  image.arrayDataClear();
  for (int ix = 0; ix < 2; ix++)
    for (int iy = 0; iy < 3; iy++) {
      EXPECT_EQ(image.arrayData[ix][iy], 0.0f);
      EXPECT_EQ(image.imaginaryData[ix][iy], 0.0f);
    }
}

TEST(ImageArrayFile, ArraySizeFitsItsThirtyTwoBitField) {
  struct Case {
    int64_t nx, ny;
    int pixelSize;
    bool fits;
  };
  // The limit is 2147483647 bytes: 23170 * 23170 * 4 is 2147395600 and fits, 23171 * 23171 * 4 is
  // 2147580964 and does not. With both sides at 2147483647 the product is too big even for a
  // signed 64-bit integer, so a check that simply multiplied would fail that case. A zero or
  // negative side counts as fitting, so a caller must reject negative sizes separately.
  const Case cases[] = {
      {23170, 23170, 4, true},           {23171, 23171, 4, false},
      {1, 536870911, 4, true},           {1, 536870912, 4, false},
      {536870911, 1, 4, true},           {536870912, 1, 4, false},
      {2147483647, 1, 1, true},          {2147483647, 2, 1, false},
      {2147483647, 2147483647, 4, false}, {0, 2147483647, 4, true},
      {-5, 2147483647, 4, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ImageArrayFile::arraySizeFits(c.nx, c.ny, c.pixelSize), c.fits)
        << c.nx << " x " << c.ny << " x " << c.pixelSize;
    // The byte count itself, in doubles (exact near the limit).
    if (c.nx > 0 && c.ny > 0) {
      EXPECT_EQ(static_cast<double>(c.nx) * c.ny * c.pixelSize <= INT32_MAX, c.fits);
    }
  }
}

TEST(ImageArrayFile, EmptyShapesAllocateNothingToWalk) {
  ImageArrayFile none;
  EXPECT_EQ(none.arrayData, nullptr);
  EXPECT_EQ(none.nx, 0);
  // Clearing and releasing must both accept an image whose table is null.
  none.arrayDataClear();
  none.releaseArrays();

  ImageArrayFile noColumns(0, 5, DATA_TYPE_REAL);
  EXPECT_EQ(noColumns.arraySize, 0);
  noColumns.arrayDataClear();
  noColumns.releaseArrays();
  EXPECT_EQ(noColumns.arrayData, nullptr);
}

TEST(ImageArrayFile, SetArraySizeReallocates) {
  ImageArrayFile image(2, 2, DATA_TYPE_REAL);
  image.setArraySize(4, 5);
  EXPECT_EQ(image.arraySize, 80);
  for (int ix = 0; ix < 4; ix++)
    for (int iy = 0; iy < 5; iy++)
      image.arrayData[ix][iy] = 1.0f;
  // arraySize covers one array only: the complex 1 by 1 image gives 4, not 8.
  image.setArraySize(1, 1, 4, PIXEL_FLOAT32, DATA_TYPE_COMPLEX);
  EXPECT_NE(image.imaginaryData, nullptr);
  EXPECT_EQ(image.arraySize, 4);
}

TEST(ImageArrayFile, ExtentAndSpacingAreIndependent) {
  ImageArrayFile image(1, 1, DATA_TYPE_REAL);
  image.setPixelExtent(-1, 1, -2, 2);
  EXPECT_EQ(image.xMin, -1);
  EXPECT_EQ(image.xMax, 1);
  EXPECT_EQ(image.yMin, -2);
  EXPECT_EQ(image.yMax, 2);
  // Each setter raises its own flag and leaves the other pair of values alone.
  EXPECT_EQ(image.boundsKnown, 1);
  EXPECT_EQ(image.spacingKnown, 0);
  EXPECT_EQ(image.xInc, 0);
  image.setPixelSpacing(0.5, 0.25);
  EXPECT_EQ(image.spacingKnown, 1);
  EXPECT_EQ(image.xInc, 0.5);
  EXPECT_EQ(image.yInc, 0.25);
  EXPECT_EQ(image.xMin, -1);
}

TEST(ImageArrayFile, LabelsAreCopiesInAppendOrder) {
  ImageArrayFile image(1, 1, DATA_TYPE_REAL);
  std::ostringstream none;
  image.printLabels(none);
  EXPECT_EQ(none.str(), "");

  ImageLabel mine(LABEL_NOTE, "first", 0);
  mine.setDateTime(101, 0, 5, 9, 7, 3);
  image.labelAppend(mine);
  // The label held by the image must not follow this change to the original.
  mine.labelText = "changed";
  image.labelAppend(LABEL_HISTORY, "second", 2.5);
  // A fixed date makes the printed text below predictable.
  image.labels[1].setDateTime(100, 11, 31, 23, 59, 59);
  ASSERT_EQ(image.labels.size(), 2u);
  EXPECT_EQ(image.labels[0].labelText, "first");

  std::ostringstream os;
  image.printLabels(os);
  EXPECT_EQ(os.str(),
            "Note: first\n  Timestamp =  1/05/2001 09:07:03\n\n"
            "History: \n  second\n  calc time = 2.5 secs\n  Timestamp = 12/31/2000 23:59:59\n\n");
}
