/*
 * Checks the image file format in both directions against bytes built without ImageArrayFile, so
 * that a mistake shared by its writer and reader still shows. A file is an 88-byte header, the
 * pixels column by column, a second block of the same size for complex images, and then the label
 * records. Files go into a TempDir, apart from the /dev/full test. Errors are reported on standard
 * output, so read_into returns the result of fileRead together with the captured text. Further
 * tests cover the limits of the 16-bit fields, failing writes and damaged files.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>

#include "common/DataFileBytes.h"
#include "common/TestUtil.h"
#include "datafiles/DataFileBytes.h"
#include "datafiles/ImageArrayFile.h"
#include "support/ErrorReport.h"

using datafiles_test::Bytes;
using datafiles_test::ImageHeaderFields;
using testutil::CaptureStdout;
using testutil::TempDir;

namespace {

// Year since 1900, month from 0, then day, hour, minute and second: this is 1/05/2001 09:07:03.
const int kDate[6] = {101, 0, 5, 9, 7, 3};

// A 2 by 3 image whose pixel (ix, iy) holds ix * 10 + iy + 0.5, with one
// history label "abc" of a fixed date.
void fill_small_image(ImageArrayFile& image) {
  // The pixel values are multiples of 0.5, which a float holds exactly, so the tests can compare
  // them with EXPECT_EQ.
  for (int ix = 0; ix < image.nx; ix++)
    for (int iy = 0; iy < image.ny; iy++)
      image.arrayData[ix][iy] = static_cast<float>(ix * 10 + iy + 0.5);
  image.labelAppend(LABEL_HISTORY, "abc", 1.5);
  // The date must be the one small_image_bytes() uses, or the label bytes would not match.
  image.labels.back().setDateTime(kDate[0], kDate[1], kDate[2], kDate[3], kDate[4], kDate[5]);
}

// The image of fill_small_image as file bytes: 88 for the header, 24 for the pixels and 24 + 3 for
// the label, 139 in all. RefusesBadFiles cuts this buffer at offsets based on those sizes, so a
// change here must be carried over there.
Bytes small_image_bytes() {
  ImageHeaderFields h;
  h.numLabels = 1;
  Bytes b = datafiles_test::image_header_bytes(h);
  for (int ix = 0; ix < 2; ix++)
    for (int iy = 0; iy < 3; iy++)
      testutil::put_lef32(b, static_cast<float>(ix * 10 + iy + 0.5));
  datafiles_test::put_label_record(b, 1, kDate, 1.5, "abc");
  return b;
}

struct ReadResult {
  bool ok;
  std::string out;
};

// The result is stored before finish() is called, so the returned text holds what fileRead
// printed. Labels already in the image are kept, so pass a new image unless that is wanted.
ReadResult read_into(ImageArrayFile& image, const std::string& path) {
  error_report_reset();
  CaptureStdout capture;
  bool ok = image.fileRead(path.c_str());
  return {ok, capture.finish()};
}

}  // namespace

TEST(ImageFile, WritesTheFormatByteForByte) {
  TempDir dir;
  ImageArrayFile image(2, 3, DATA_TYPE_REAL);
  fill_small_image(image);
  ASSERT_TRUE(image.fileCreate(dir.file("small.if")));
  Bytes written = testutil::read_file_bytes(dir.file("small.if"));
  EXPECT_EQ(written.size(), 139u);
  EXPECT_EQ(written, small_image_bytes());
  ASSERT_GE(written.size(), 4u);
  // These literal bytes fix the low byte first order of 88 and 0x4946 without relying on put_le16,
  // which built the expected buffer.
  EXPECT_EQ(written[0], 0x58);
  EXPECT_EQ(written[1], 0x00);
  EXPECT_EQ(written[2], 0x46);
  EXPECT_EQ(written[3], 0x49);
  // fileCreate also updates the object: the header size, which is 0 in a new image, the label
  // count and the file name.
  EXPECT_EQ(image.m_headersize, 88);
  EXPECT_EQ(image.numLabels, 1);
  EXPECT_EQ(image.filename, dir.file("small.if"));
}

TEST(ImageFile, ReadsHandWrittenFile) {
  TempDir dir;
  testutil::write_file_bytes(dir.file("small.if"), small_image_bytes());
  // This image has no arrays yet, so fileRead has to allocate them from the sizes in the header.
  ImageArrayFile image;
  ReadResult r = read_into(image, dir.file("small.if"));
  ASSERT_TRUE(r.ok) << r.out;
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(image.nx, 2);
  EXPECT_EQ(image.ny, 3);
  for (int ix = 0; ix < 2; ix++)
    for (int iy = 0; iy < 3; iy++)
      EXPECT_EQ(image.arrayData[ix][iy], static_cast<float>(ix * 10 + iy + 0.5));
  ASSERT_EQ(image.labels.size(), 1u);
  EXPECT_EQ(image.labels[0].labelType, 1);
  EXPECT_EQ(image.labels[0].labelText, "abc");
  EXPECT_EQ(image.labels[0].calcTime, 1.5);
  EXPECT_EQ(image.labels[0].getDateString(), " 1/05/2001 09:07:03");
}

TEST(ImageFile, ComplexImageRoundTripsEveryField) {
  TempDir dir;
  ImageArrayFile image(3, 2, DATA_TYPE_COMPLEX);
  // Apart from pixel (0, 0), the two arrays hold different values at each position, so swapped or
  // doubled blocks would be noticed.
  for (int ix = 0; ix < 3; ix++)
    for (int iy = 0; iy < 2; iy++) {
      image.arrayData[ix][iy] = ix + iy * 0.25f;
      image.imaginaryData[ix][iy] = -ix - iy * 0.5f;
    }
  image.setPixelSpacing(0.5, 0.75);
  image.setPixelExtent(-1, 1, -2, 2);
  image.reserved0 = 3.5;
  image.reserved1 = -4.25;
  image.labelAppend(LABEL_NOTE, "first", 0);
  // Type 7 has no printed name of its own and the text contains a zero byte; both must survive the
  // round trip. The length 11 is given because a string built from the bare literal would end at
  // the zero.
  image.labelAppend(7, std::string("second\0text", 11), 9.75);
  image.labels[0].setDateTime(100, 11, 31, 23, 59, 59);
  image.labels[1].setDateTime(kDate[0], kDate[1], kDate[2], kDate[3], kDate[4], kDate[5]);
  ASSERT_TRUE(image.fileCreate(dir.file("c.if")));
  // Every header field in its place, the imaginary block after the real
  // one, then the labels.
  ImageHeaderFields h;
  h.numLabels = 2;
  h.nx = 3;
  h.ny = 2;
  h.dataType = DATA_TYPE_COMPLEX;
  h.spacingKnown = 1;
  h.xInc = 0.5;
  h.yInc = 0.75;
  h.boundsKnown = 1;
  h.xMin = -1;
  h.xMax = 1;
  h.yMin = -2;
  h.yMax = 2;
  h.reserved0 = 3.5;
  h.reserved1 = -4.25;
  Bytes expected = datafiles_test::image_header_bytes(h);
  // Columns are the outer loop: the file holds all rows of column 0, then those of column 1.
  // Swapping the loops would give the same length but the wrong order.
  for (float** table : {image.arrayData, image.imaginaryData})
    for (int ix = 0; ix < 3; ix++)
      for (int iy = 0; iy < 2; iy++)
        testutil::put_lef32(expected, table[ix][iy]);
  const int firstDate[6] = {100, 11, 31, 23, 59, 59};
  datafiles_test::put_label_record(expected, LABEL_NOTE, firstDate, 0, "first");
  datafiles_test::put_label_record(expected, 7, kDate, 9.75, std::string("second\0text", 11));
  // The header, two blocks of 3 * 2 * 4 = 24 bytes, and two records of 24 bytes plus their text,
  // 172 bytes in all.
  EXPECT_EQ(expected.size(), 88u + 2 * 24 + (24 + 5) + (24 + 11));
  EXPECT_EQ(testutil::read_file_bytes(dir.file("c.if")), expected);

  ImageArrayFile back;
  ReadResult r = read_into(back, dir.file("c.if"));
  ASSERT_TRUE(r.ok) << r.out;
  EXPECT_EQ(back.nx, 3);
  EXPECT_EQ(back.ny, 2);
  EXPECT_EQ(back.pixelSize, 4);
  EXPECT_EQ(back.pixelFormat, 7);
  EXPECT_EQ(back.dataType, DATA_TYPE_COMPLEX);
  EXPECT_EQ(back.spacingKnown, 1);
  EXPECT_EQ(back.xInc, 0.5);
  EXPECT_EQ(back.yInc, 0.75);
  EXPECT_EQ(back.boundsKnown, 1);
  EXPECT_EQ(back.xMin, -1);
  EXPECT_EQ(back.xMax, 1);
  EXPECT_EQ(back.yMin, -2);
  EXPECT_EQ(back.yMax, 2);
  EXPECT_EQ(back.reserved0, 3.5);
  EXPECT_EQ(back.reserved1, -4.25);
  EXPECT_EQ(back.m_headersize, 88);
  for (int ix = 0; ix < 3; ix++)
    for (int iy = 0; iy < 2; iy++) {
      EXPECT_EQ(back.arrayData[ix][iy], image.arrayData[ix][iy]);
      EXPECT_EQ(back.imaginaryData[ix][iy], image.imaginaryData[ix][iy]);
    }
  ASSERT_EQ(back.labels.size(), 2u);
  EXPECT_EQ(back.labels[0].labelType, LABEL_NOTE);
  EXPECT_EQ(back.labels[0].getDateString(), "12/31/2000 23:59:59");
  EXPECT_EQ(back.labels[1].labelType, 7);
  EXPECT_EQ(back.labels[1].labelText, std::string("second\0text", 11));
  EXPECT_EQ(back.labels[1].calcTime, 9.75);
  EXPECT_EQ(back.labels[1].getDateString(), " 1/05/2001 09:07:03");
}

TEST(ImageFile, ImageWithoutLabelsEndsAfterPixels) {
  TempDir dir;
  ImageArrayFile image(4, 5, DATA_TYPE_REAL);
  image.arrayDataClear();
  ASSERT_TRUE(image.fileCreate(dir.file("n.if")));
  Bytes b = testutil::read_file_bytes(dir.file("n.if"));
  ASSERT_EQ(b.size(), 88u + 4 * 4 * 5);
  // The label count sits at byte 8, after four 16-bit fields. No count of records appears anywhere
  // else in the file.
  EXPECT_EQ(b[8], 0);
  EXPECT_EQ(b[9], 0);
}

TEST(ImageFile, ImagesWithoutRowsRoundTripWithoutColumnTables) {
  // The file holds no pixel to check a column count against: the reader
  // must not allocate a table of 2147483647 columns for it (nor for the
  // complex form), and writing the image back gives the same bytes.
  TempDir dir;
  for (int dataType : {DATA_TYPE_REAL, DATA_TYPE_COMPLEX}) {
    // The second value is the largest that a signed 32-bit field holds. With no rows, both column
    // counts need 0 pixel bytes, so the check against the file length passes for either.
    for (long nx : {5L, 0x7fffffffL}) {
      SCOPED_TRACE(std::to_string(nx) + " columns, data type " + std::to_string(dataType));
      ImageHeaderFields h;
      h.nx = nx;
      h.ny = 0;
      h.dataType = dataType;
      h.numLabels = 1;
      Bytes b = datafiles_test::image_header_bytes(h);
      datafiles_test::put_label_record(b, LABEL_NOTE, kDate, 0, "none");
      testutil::write_file_bytes(dir.file("rows.if"), b);
      ImageArrayFile image;
      ReadResult r = read_into(image, dir.file("rows.if"));
      ASSERT_TRUE(r.ok) << r.out;
      EXPECT_EQ(image.nx, nx);
      EXPECT_EQ(image.ny, 0);
      EXPECT_EQ(image.arraySize, 0);
      ASSERT_EQ(image.labels.size(), 1u);
      // nx can be far larger than any table behind it here, so neither clearing nor writing may
      // index columns by nx alone.
      image.arrayDataClear();
      ASSERT_TRUE(image.fileCreate(dir.file("again.if")));
      EXPECT_EQ(testutil::read_file_bytes(dir.file("again.if")), b);
    }
  }
  // An image made in memory with columns of no rows is written the same way.
  ImageArrayFile made(5, 0, DATA_TYPE_REAL);
  ASSERT_TRUE(made.fileCreate(dir.file("made.if")));
  ImageHeaderFields h;
  h.nx = 5;
  h.ny = 0;
  EXPECT_EQ(testutil::read_file_bytes(dir.file("made.if")), datafiles_test::image_header_bytes(h));
}

TEST(ImageFile, ReadingAppendsToLabelsAlreadyHeld) {
  TempDir dir;
  testutil::write_file_bytes(dir.file("small.if"), small_image_bytes());
  ImageArrayFile image(1, 1, DATA_TYPE_REAL);
  // This label is in place before the read and must stay in front of the one from the file.
  // Whoever reads a second file into the same image gets the labels of both.
  image.labelAppend(LABEL_NOTE, "kept", 0);
  ReadResult r = read_into(image, dir.file("small.if"));
  ASSERT_TRUE(r.ok) << r.out;
  ASSERT_EQ(image.labels.size(), 2u);
  EXPECT_EQ(image.labels[0].labelText, "kept");
  EXPECT_EQ(image.labels[1].labelText, "abc");
}

TEST(ImageFile, ReadsReadOnlyFile) {
  TempDir dir;
  testutil::write_file_bytes(dir.file("ro.if"), small_image_bytes());
  // For an ordinary user this mode makes an open for update fail, so fileRead has to open for
  // reading only. Root is not held back by the mode.
  chmod(dir.file("ro.if").c_str(), 0444);
  ImageArrayFile image;
  ReadResult r = read_into(image, dir.file("ro.if"));
  EXPECT_TRUE(r.ok) << r.out;
}

TEST(ImageFile, LongLabelTextIsCutToItsLengthField) {
  TempDir dir;
  ImageArrayFile image(1, 1, DATA_TYPE_REAL);
  image.arrayDataClear();
  // 70000 does not fit the 16-bit length field; its low bits would say 4464, and a reader would
  // take the remaining text for the next record. The second label shows that the record after the
  // cut text still begins where the reader expects it.
  image.labelAppend(LABEL_NOTE, std::string(70000, 'x'), 0);
  image.labelAppend(LABEL_NOTE, "after", 0);
  error_report_reset();
  CaptureStdout capture;
  ASSERT_TRUE(image.fileCreate(dir.file("long.if")));
  EXPECT_EQ(capture.finish(),
            "WARNING ERROR: Label 1 of 70000 bytes is cut to 65535 bytes [labelsWrite]\n");
  ImageArrayFile back;
  ReadResult r = read_into(back, dir.file("long.if"));
  ASSERT_TRUE(r.ok) << r.out;
  ASSERT_EQ(back.labels.size(), 2u);
  EXPECT_EQ(back.labels[0].labelText, std::string(65535, 'x'));
  EXPECT_EQ(back.labels[1].labelText, "after");
}

TEST(ImageFile, AtMostTheOldest65535LabelsAreWritten) {
  TempDir dir;
  ImageArrayFile image(1, 1, DATA_TYPE_REAL);
  image.arrayDataClear();
  const int count = 65537;  // a 16-bit count would wrap to 1
  for (int i = 0; i < count; i++) {
    // Each text is the index of its label, so the checks below can tell which labels were written:
    // "0" to "65534", with 65535 and 65536 left out.
    image.labelAppend(LABEL_HISTORY, std::to_string(i), 0);
    image.labels.back().setDateTime(kDate[0], kDate[1], kDate[2], kDate[3], kDate[4], kDate[5]);
  }
  const std::string name = dir.file("many.if");
  error_report_reset();
  CaptureStdout capture;
  ASSERT_TRUE(image.fileCreate(name));
  EXPECT_EQ(capture.finish(), "WARNING ERROR: Only the first 65535 of 65537 labels are written to "
                              "file " + name + " [labelsWrite]\n");

  // the header's count and the records agree: the bytes end right after
  // label 65534
  const Bytes bytes = testutil::read_file_bytes(name);
  // Byte 8 is the header's label count.
  EXPECT_EQ(testutil::get_le16(bytes, 8), 65535);
  Bytes last;
  datafiles_test::put_label_record(last, LABEL_HISTORY, kDate, 0, "65534");
  // The subtraction from end() below is valid only if the file is at least as long as the record.
  ASSERT_GT(bytes.size(), last.size());
  EXPECT_EQ(Bytes(bytes.end() - last.size(), bytes.end()), last);

  ImageArrayFile back;
  ReadResult r = read_into(back, name);
  ASSERT_TRUE(r.ok) << r.out;
  ASSERT_EQ(back.labels.size(), 65535u);
  EXPECT_EQ(back.labels.front().labelText, "0");
  EXPECT_EQ(back.labels.back().labelText, "65534");
  // the image in memory keeps all its labels
  EXPECT_EQ(image.labels.size(), static_cast<size_t>(count));
}

TEST(ImageFile, FailedWriteIsNotSuccess) {
  // /dev/full accepts the open and refuses every byte.
  ImageArrayFile image(64, 64, DATA_TYPE_REAL);
  image.arrayDataClear();
  error_report_reset();
  CaptureStdout capture;
  // The open succeeds, so the failure has to be noticed from the writes themselves or when
  // buffered data is flushed. A result taken from the open alone would be true here.
  EXPECT_FALSE(image.fileCreate("/dev/full"));
  EXPECT_NE(capture.finish().find("WARNING ERROR: Error writing file /dev/full [fileCreate]"),
            std::string::npos);
}

TEST(ImageFile, WriteFailuresReportTheirMessage) {
  TempDir dir;
  // The first case fails because the directory in its path does not exist. The second has no pixel
  // table, and fileCreate refuses it without a word; its empty message means that no output at all
  // is expected.
  struct Case {
    const char* name;
    std::string path;
    bool withArrays;
    const char* message;
  } cases[] = {
      {"unopenable", dir.file("missing/x.if"), true,
       "WARNING ERROR: Error opening file "},
      {"no pixel array", dir.file("empty.if"), false, ""},
  };
  for (const Case& c : cases) {
    ImageArrayFile image;
    if (c.withArrays)
      image.setArraySize(1, 1, 4, PIXEL_FLOAT32, DATA_TYPE_REAL);
    error_report_reset();
    CaptureStdout capture;
    EXPECT_FALSE(image.fileCreate(c.path)) << c.name;
    std::string out = capture.finish();
    if (*c.message)
      EXPECT_NE(out.find(c.message), std::string::npos) << c.name << ": " << out;
    else
      EXPECT_EQ(out, "") << c.name;
  }
}

TEST(ImageFile, RefusesBadFiles) {
  TempDir dir;
  const Bytes good = small_image_bytes();
  // Changes fields in the header of the good file and keeps its pixels and label. The header is 88
  // bytes long whatever headerSize says, so copying from byte 88 is right for each change. The
  // parameter is a plain function pointer, so the lambdas passed in cannot capture anything.
  auto with_header = [&](void (*change)(ImageHeaderFields&)) {
    ImageHeaderFields h;
    h.numLabels = 1;
    change(h);
    Bytes b = datafiles_test::image_header_bytes(h);
    b.insert(b.end(), good.begin() + 88, good.end());
    return b;
  };
  // Complex data without an imaginary block gets past the pixel check: 2 * 24 = 48 bytes are
  // needed and 24 + 27 = 51 follow the header. The 3 bytes left cannot hold a label record, hence
  // the message about label 1. With nx and ny both at 2147483647 the byte count exceeds a signed
  // 64-bit integer, so the length check must not overflow on it.
  struct Case {
    const char* name;
    Bytes bytes;
    const char* message;
  } cases[] = {
      {"empty", {}, "Read m_headersize -1 != file m_headersize 0"},
      {"cut inside the header", Bytes(good.begin(), good.begin() + 40),
       "Read m_headersize -1 != file m_headersize 88"},
      {"wrong header size", with_header([](ImageHeaderFields& h) { h.headerSize = 90; }),
       "Read m_headersize 88 != file m_headersize 90"},
      {"wrong signature", with_header([](ImageHeaderFields& h) { h.signature = 0x504A; }),
       "File signature 20554 != true signature 18758"},
      {"negative nx", with_header([](ImageHeaderFields& h) { h.nx = -1; }),
       "Invalid image size nx=-1 ny=3 [headerRead]"},
      {"negative ny", with_header([](ImageHeaderFields& h) { h.ny = -5; }),
       "Invalid image size nx=2 ny=-5 [headerRead]"},
      {"huge nx", with_header([](ImageHeaderFields& h) { h.nx = 0x7fffffff; }),
       "Pixel data of 2147483647 by 3 image runs past the end of file"},
      {"huge nx and ny",
       with_header([](ImageHeaderFields& h) { h.nx = h.ny = 0x7fffffff; }),
       "Pixel data of 2147483647 by 2147483647 image runs past the end"},
      {"wrong pixel size", with_header([](ImageHeaderFields& h) { h.pixelSize = 8; }),
       "Unsupported pixel format 7 with pixel size 8 [headerRead]"},
      {"wrong pixel format", with_header([](ImageHeaderFields& h) { h.pixelFormat = 3; }),
       "Unsupported pixel format 3 with pixel size 4 [headerRead]"},
      {"wrong data type", with_header([](ImageHeaderFields& h) { h.dataType = 3; }),
       "Invalid data type 3 [headerRead]"},
      {"complex without imaginary block",
       with_header([](ImageHeaderFields& h) { h.dataType = 2; }), "Label 1 of 1 of file"},
      {"complex cut inside the pixels",
       [&] {
         // Both blocks need 48 bytes and 40 are supplied: enough for the real block, too few for
         // the imaginary one. numLabels stays 0, so only the pixels can be at fault.
         ImageHeaderFields h;
         h.dataType = 2;
         Bytes b = datafiles_test::image_header_bytes(h);
         b.insert(b.end(), good.begin() + 88, good.begin() + 88 + 40);
         return b;
       }(),
       "Pixel data of 2 by 3 image runs past the end"},
      {"cut inside the pixels", Bytes(good.begin(), good.begin() + 88 + 20),
       "Pixel data of 2 by 3 image runs past the end"},
      {"cut inside a label record", Bytes(good.begin(), good.begin() + 88 + 24 + 10),
       "Label 1 of 1 of file"},
      {"cut inside a label text", Bytes(good.begin(), good.end() - 1), "Label 1 of 1 of file"},
      {"more labels than records", with_header([](ImageHeaderFields& h) { h.numLabels = 2; }),
       "Label 2 of 2 of file"},
  };
  for (const Case& c : cases) {
    std::string path = dir.file("bad.if");
    testutil::write_file_bytes(path, c.bytes);
    // A new image for each case, so nothing left by one refused read reaches the next.
    ImageArrayFile image;
    ReadResult r = read_into(image, path);
    EXPECT_FALSE(r.ok) << c.name;
    // rfind with position 0 looks for the prefix at the very start, so nothing may be printed
    // ahead of the warning.
    EXPECT_EQ(r.out.rfind("WARNING ERROR: ", 0), 0u) << c.name << ": " << r.out;
    EXPECT_NE(r.out.find(c.message), std::string::npos) << c.name << ": " << r.out;
  }

  ImageArrayFile image;
  ReadResult r = read_into(image, dir.file("absent.if"));
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.out, "WARNING ERROR: Unable to open file " + dir.file("absent.if") + " [fileRead]\n");
}

TEST(ImageFile, RefusedHeaderLeavesHeldColumnsReleasable) {
  TempDir dir;
  ImageHeaderFields h;
  // 100000 columns of 3 rows need 1200000 bytes, but the file ends with its header.
  h.nx = 100000;
  testutil::write_file_bytes(dir.file("big.if"), datafiles_test::image_header_bytes(h));
  ImageArrayFile image(2, 3, DATA_TYPE_REAL);
  ReadResult r = read_into(image, dir.file("big.if"));
  EXPECT_FALSE(r.ok);
  // After the refusal nx already has the value from the file while the table still has two
  // columns. nx therefore cannot serve as the length of the table.
  EXPECT_EQ(image.nx, 100000);
  // Clearing, rewriting and destroying must walk only the two columns that
  // exist (the sanitizer build checks).
  image.arrayDataClear();
  error_report_reset();
  CaptureStdout capture;
  // The sizes no longer describe the arrays held, so the write has to fail instead of reading past
  // the second column.
  EXPECT_FALSE(image.fileCreate(dir.file("out.if")));
  capture.finish();
}
