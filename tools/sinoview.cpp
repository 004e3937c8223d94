// sinoview: turns a projection file into an image file of nDet columns by
// nView rows (a sinogram), the last view in row 0.

#include <getopt.h>

#include <iostream>
#include <sstream>
#include <string>

#include "datafiles/ImageArrayFile.h"
#include "datafiles/ImageLabel.h"
#include "datafiles/Projections.h"
#include "support/ErrorReport.h"
#include "support/FileReplace.h"
#include "support/ProgramEntry.h"

namespace {

// Starts at 1 so that an option is not mistaken for getopt_long's own results 0 and -1.
enum {
  O_VERBOSE = 1,
  O_DUMP,
  O_VERSION,
  O_HELP,
};

const struct option sinoview_options[] = {
    {"verbose", no_argument, nullptr, O_VERBOSE},
    {"dump", no_argument, nullptr, O_DUMP},
    {"version", no_argument, nullptr, O_VERSION},
    {"help", no_argument, nullptr, O_HELP},
    {nullptr, 0, nullptr, 0},
};

void sinoview_usage(const char* program) {
  std::cout << "usage: " << program_basename(program) << " in-proj-file out-if-file [OPTIONS]\n";
  std::cout << "Converts a projection file to a IF file\n";
  std::cout << std::endl;
  std::cout << "   --verbose   Verbose mode\n";
  std::cout << "   --dump      Dump all scan data\n";
  std::cout << "   --version   Print version\n";
  std::cout << "   --help      Print this help message\n";
  std::cout.flush();
}

void print_version() {
  std::cout << program_version_text() << "\n";
  std::cout.flush();
}

// Row i of the image holds view nView - 1 - i; the values are copied as they are.
void fill_sinogram(const Projections& proj, ImageArrayFile& image) {
  // A projection object without view data gives an image of zeros. Without this test the loop
  // below would follow a null pointer.
  if (proj.m_projData == nullptr) {
    image.arrayDataClear();
    return;
  }
  // The image must have been made with nDet columns and nView rows, since the loops index it by
  // these counts without further checks. With 180 views, row 0 takes view 179 and row 179 takes
  // view 0.
  const int nView = proj.nView;
  const int nDet = proj.nDet;
  for (int j = 0; j < nDet; j++) {
    // arrayData[j] is one whole column, so the inner loop fills a column by picking detector j
    // from each view in turn.
    float* column = image.arrayData[j];
    for (int i = 0; i < nView; i++)
      column[i] = proj.m_projData[nView - 1 - i]->detValues[j];
  }
}

// Reads the projections, optionally prints them, then converts and writes. Printing does not
// replace the conversion: with --dump or --verbose the image is still made.
int sinoview_main(int argc, char* argv[]) {
  bool verbose = false;
  bool dump = false;

  opterr = 1;
  while (true) {
    int c = getopt_long(argc, argv, "", sinoview_options, nullptr);
    if (c == -1)
      break;
    switch (c) {
      case O_VERBOSE:
        verbose = true;
        break;
      case O_DUMP:
        dump = true;
        break;
      case O_VERSION:
        print_version();
        return 0;
      case O_HELP:
        sinoview_usage(argv[0]);
        return 0;
      default:
        sinoview_usage(argv[0]);
        return 1;
    }
  }

  // Exactly two operands must remain, the input and then the output, before argv[optind + 1] may
  // be read.
  if (argc - optind != 2) {
    sinoview_usage(argv[0]);
    return 1;
  }
  const std::string projName = argv[optind];
  const std::string imageName = argv[optind + 1];

  Projections proj;
  if (!proj.readFile(projName)) {
    error_report(ERR_SEVERE, "Can not open projection file %s", projName.c_str());
    return 1;
  }

  // --dump takes precedence, so with both options given the separate header summary is not
  // printed.
  if (dump) {
    proj.dumpViews();
  } else if (verbose) {
    std::ostringstream header;
    proj.headerPrint(header);
    std::cout << header.str();
    std::cout.flush();
  }

  // A sinogram needs a column per detector and a row per view: an image
  // with no columns or rows is refused by every reader.
  if (proj.nDet <= 0) {
    error_report(ERR_SEVERE, "Invalid number of detectors nDet=%d in projection file %s",
                 proj.nDet, projName.c_str());
    return 1;
  }
  if (proj.nView <= 0) {
    error_report(ERR_SEVERE, "Invalid number of views nView=%d in projection file %s",
                 proj.nView, projName.c_str());
    return 1;
  }
  // Detectors become columns and views become rows, the layout fill_sinogram expects. Swapping the
  // two would send its writes outside the array whenever the counts differ.
  ImageArrayFile image(proj.nDet, proj.nView, ImageArrayFile::DATA_TYPE_REAL);
  fill_sinogram(proj, image);

  // The scan's own label goes in first and the conversion entry after it, so the history reads in
  // the order the steps took place.
  image.labelAppend(proj.label);
  // No time is measured for the conversion, hence the 0.0.
  image.labelAppend(LABEL_HISTORY, "Conversion from .pj to .if", 0.0);

  // The file is created last, so a projection file that cannot be read or has no detectors or
  // views leaves no image behind.
  if (!image.fileCreate(imageName)) {
    error_report(ERR_SEVERE, "Can not write image file %s%s", imageName.c_str(),
                 file_replace_reason());
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char* argv[]) { return program_entry(argc, argv, sinoview_main); }
