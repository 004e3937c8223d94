// picconvert: exports an image file to PGM or PNG through an intensity
// window, and prints its labels and statistics.

#include <getopt.h>

#include <cstring>
#include <iostream>
#include <string>

#include "datafiles/ImageArrayFile.h"
#include "export/ImageExport.h"
#include "export/ImageStatistics.h"
#include "export/PngWriter.h"
#include "support/ErrorReport.h"
#include "support/FileReplace.h"
#include "support/ProgramEntry.h"

namespace {

// Turns one image file into a PGM or PNG picture, mapping pixel values through a lower and an
// upper bound. picconvert_main reads the options first and checks keywords against the tables
// below, then takes the file names, loads the image and refuses sizes that cannot be written. It
// counts the non-finite pixels, works out statistics if something needs them and settles the
// window from the explicit bounds or the auto mode. Labels and statistics go to standard output
// before the export, which is the last step. With disp there is no output file, and the run ends
// after the printing.
enum {
  O_SCALE,
  O_MIN,
  O_MAX,
  O_AUTO,
  O_CENTER,
  O_FORMAT,
  O_LABELS,
  O_STATS,
  O_VERBOSE,
  O_DEBUG,
  O_HELP,
  O_VERSION,
};

// Each flag field is null, so getopt_long returns the O_ value of the matching row. The all-zero
// row ends the table and must stay last.
const option kOptions[] = {
    {"scale", required_argument, nullptr, O_SCALE},
    {"min", required_argument, nullptr, O_MIN},
    {"max", required_argument, nullptr, O_MAX},
    {"auto", required_argument, nullptr, O_AUTO},
    {"center", required_argument, nullptr, O_CENTER},
    {"format", required_argument, nullptr, O_FORMAT},
    {"labels", no_argument, nullptr, O_LABELS},
    {"stats", no_argument, nullptr, O_STATS},
    {"verbose", no_argument, nullptr, O_VERBOSE},
    {"debug", no_argument, nullptr, O_DEBUG},
    {"help", no_argument, nullptr, O_HELP},
    {"version", no_argument, nullptr, O_VERSION},
    {nullptr, 0, nullptr, 0},
};

// The --auto keywords and the multiple of the standard deviation each takes
// on both sides of the centre ("std2" is exactly the deviation added to
// itself); "full" uses the image's extremes instead.
struct AutoWindow {
  const char* keyword;
  double deviations;
};

// Read twice: the option loop accepts just these keywords, and the window step looks up the
// multiple. "full" is listed so that it passes the first check; its 0 is not used, because that
// mode has its own branch.
const AutoWindow kAutoWindows[] = {
    {"full", 0}, {"std0.1", 0.1}, {"std0.5", 0.5}, {"std1", 1}, {"std2", 2}, {"std3", 3},
};

// A word added here also needs a branch where the centre is chosen, or it would act as the median.
const char* const kCenters[] = {"median", "mean", "mode"};
// A word added here also needs an export branch, or the run would end with the "Unable to write
// file" report.
const char* const kFormats[] = {"pgm", "pgmasc", "png", "png16", "disp"};

// N is deduced from the array itself, so the loop covers a table of any length without a count or
// an end marker. The match is exact and case-sensitive.
template <size_t N>
bool keyword_known(const char* const (&table)[N], const char* word) {
  for (const char* keyword : table)
    if (strcmp(keyword, word) == 0)
      return true;
  return false;
}

void picconvert_usage(const char* program) {
  std::cout << "usage: " << program_basename(program) << " ifname outfile [OPTIONS]\n";
  std::cout << "Convert IF file to an image file\n";
  std::cout << std::endl;
  std::cout << "     ifname     Name of input file\n"
               "     outfile    Name of output file\n"
               "     --format   Output format\n"
               "         pgm    PGM (portable graymap) format (default)\n"
               "         pgmasc PGM (portable graymap) ASCII format\n"
               "         png    PNG (8-bit) format\n"
               "         png16  PNG (16-bit) format\n"
               "         disp   Display on screen\n"
               "     --center   Center of window\n"
               "         median Median is center of window (default)\n"
               "         mode   Mode is center of window\n"
               "         mean   Mean is center of window\n"
               "     --auto     Set auto window\n"
               "         full   Use full window (default)\n"
               "         std0.1 Use 0.1 standard deviation about center\n"
               "         std0.5 Use 0.5 standard deviation about center\n"
               "         std1   Use one standard deviation about center\n"
               "         std2   Use two standard deviations about center\n"
               "         std3   Use three standard deviations about center\n"
               "     --scale    Scaling factor for output size\n"
               "     --min      Set minimum intensity\n"
               "     --max      Set maximum intensity\n"
               "     --stats    Print image statistics\n"
               "     --labels   Print image labels\n"
               "     --debug    Set debug mode\n"
               "     --verbose  Set verbose mode\n"
               "     --version  Print version\n"
               "     --help     Print this help message\n";
  std::cout.flush();
}

// Reports a refused option argument and shows the usage; the caller returns 1.
int picconvert_refuse(const char* program, const char* format, const char* argument) {
  std::cout.flush();
  // The format is a printf pattern, so each caller's string needs exactly one %s for the argument.
  error_report(ERR_SEVERE, format, argument);
  fflush(stdout);
  picconvert_usage(program);
  return 1;
}

int picconvert_main(int argc, char* argv[]) {
  int scale = 1;
  const char* scaleText = "1";
  std::string autoMode = "full";
  std::string centerMode = "median";
  std::string format = "pgm";
  bool printLabels = false;
  bool printStats = false;
  // Kept apart from the values because 0 is a valid bound: --min 0 must not look like a missing
  // --min.
  bool minGiven = false, maxGiven = false;
  double minWindow = 0, maxWindow = 0;

  while (true) {
    // The empty short-option string leaves just the long options. GNU getopt_long moves other
    // words behind the options as it scans, so the file names may come first, and optind points at
    // them once it returns -1.
    int c = getopt_long(argc, argv, "", kOptions, nullptr);
    if (c == -1)
      break;
    switch (c) {
      case O_SCALE:
        // A factor below 1 would give an empty or negative picture size.
        if (!str_to_int(optarg, scale) || scale < 1)
          return picconvert_refuse(argv[0], "Error setting --scale to %s", optarg);
        // Kept as typed because the size check after the file is read may still have to quote it,
        // and optarg will have moved on by then.
        scaleText = optarg;
        break;
      case O_MIN:
        if (!str_to_double(optarg, minWindow))
          return picconvert_refuse(argv[0], "Error setting --min to %s", optarg);
        minGiven = true;
        break;
      case O_MAX:
        if (!str_to_double(optarg, maxWindow))
          return picconvert_refuse(argv[0], "Error setting --max to %s", optarg);
        maxGiven = true;
        break;
      // The braces give known its own scope; without them the later case labels would jump past
      // its initialisation, which does not compile.
      case O_AUTO: {
        bool known = false;
        for (const AutoWindow& w : kAutoWindows)
          known = known || strcmp(w.keyword, optarg) == 0;
        if (!known)
          return picconvert_refuse(argv[0], "Invalid auto mode %s", optarg);
        autoMode = optarg;
        break;
      }
      case O_CENTER:
        if (!keyword_known(kCenters, optarg))
          return picconvert_refuse(argv[0], "Invalid center mode %s", optarg);
        centerMode = optarg;
        break;
      case O_FORMAT:
        if (!keyword_known(kFormats, optarg))
          return picconvert_refuse(argv[0], "Invalid format mode %s", optarg);
        format = optarg;
        break;
      case O_LABELS:
        printLabels = true;
        break;
      case O_STATS:
        printStats = true;
        break;
      case O_VERBOSE:
      case O_DEBUG:
        break;
      case O_HELP:
        picconvert_usage(argv[0]);
        return 0;
      case O_VERSION:
        std::cout << program_version_text() << std::endl;
        return 0;
      default:
        // getopt_long has printed its complaint.
        picconvert_usage(argv[0]);
        return 1;
    }
  }

  bool display = format == "disp";
  int nArgs = argc - optind;
  // The count must match exactly, so a surplus word is refused as well as a missing one. disp
  // takes the input name alone.
  if (nArgs != (display ? 1 : 2)) {
    picconvert_usage(argv[0]);
    return 1;
  }
  const char* inFile = argv[optind];
  const char* outFile = display ? nullptr : argv[optind + 1];

  // The image stays until the program ends.
  ImageArrayFile image;
  image.pixelFormat = PIXEL_FLOAT32;
  image.pixelSize = 4;
  image.dataType = DATA_TYPE_REAL;
  // Neither ERR_FATAL report here is followed by a return, so the code below relies on that level
  // ending the program.
  if (!image.fileRead(inFile))
    error_report(ERR_FATAL, "File %s does not exist", inFile);
  ExportImage pixels;
  if (!export_image_view(image, pixels))
    error_report(ERR_FATAL, "File %s does not hold an image of 32-bit float pixels", inFile);

  if (!display) {
    // Refused before anything is written: a picture without pixels, or one
    // larger than its format (or any reasonable disk) holds.
    if (image.nx == 0 || image.ny == 0) {
      error_report(ERR_SEVERE, "Image file %s has no pixels (nx = %d, ny = %d)", inFile,
                   static_cast<int>(image.nx), static_cast<int>(image.ny));
      return 1;
    }
    int width, height;
    // The factor is passed once for each axis, which keeps the proportions. Both dimensions are
    // known to be non-zero here, so a failure is blamed on --scale.
    if (!export_scaled_size(image.nx, image.ny, scale, scale, width, height))
      return picconvert_refuse(argv[0], "Error setting --scale to %s", scaleText);
    if (!export_pixel_count_fits(width, height)) {
      error_report(ERR_SEVERE, "A picture of %d by %d pixels is more than %lld pixels", width,
                   height, EXPORT_MAX_PIXELS);
      return 1;
    }
    if ((format == "png" || format == "png16") && !export_png_size_fits(width, height)) {
      error_report(ERR_SEVERE, "A PNG picture of %d by %d pixels is beyond %d by %d pixels", width,
                   height, EXPORT_PNG_MAX_WIDTH, EXPORT_PNG_MAX_HEIGHT);
      return 1;
    }
  }

  // NaN and infinite pixels (from a sinogram of a damaged scan, say) take no
  // part in the statistics and the automatic windows; the exporters draw NaN
  // and -inf at the low end of the window and +inf at the high end.
  long long nonFinite = export_nonfinite_count(pixels);
  // Widened before multiplying, so that 65536 by 65536 gives 4294967296 instead of overflowing 32
  // bits.
  long long pixelCount = static_cast<long long>(image.nx) * image.ny;
  // Statistics can be skipped when both bounds are given and --stats is not: nothing would then
  // read them.
  bool needStatistics = printStats || !minGiven || !maxGiven;
  // The test for more than 0 keeps an empty image, where both counts are 0, from being reported as
  // all non-finite. With disp and no --stats the figures are not used, so the run goes on.
  if (nonFinite > 0 && nonFinite == pixelCount && (printStats || (!display && needStatistics))) {
    error_report(ERR_SEVERE,
                 "Image file %s has no finite pixels (all %lld are NaN or infinite) to compute "
                 "statistics from",
                 inFile, pixelCount);
    return 1;
  }
  if (nonFinite > 0)
    error_report(ERR_WARNING,
                 "Image file %s has %lld non-finite pixel%s (NaN or infinite); statistics and "
                 "automatic windows use only its finite pixels",
                 inFile, nonFinite, nonFinite == 1 ? "" : "s");

  if (printLabels)
    image.printLabels(std::cout);

  // These zeros remain if statistics are skipped, but then both bounds come from the options and
  // --stats is off, so none of them is printed or shapes the window.
  double min = 0, max = 0, mean = 0, mode = 0, median = 0, stddev = 0;
  if (needStatistics)
    image.statistics(min, max, mean, mode, median, stddev);

  // An explicit bound wins over the automatic one, each side on its own. With --min 10 --auto
  // std1, a median of 50 and a deviation of 20, lower stays 10 and upper becomes 50 + 20 = 70.
  double lower = minWindow, upper = maxWindow;
  if (autoMode == "full") {
    if (!minGiven)
      lower = min;
    if (!maxGiven)
      upper = max;
  } else {
    double halfWidth = 0;
    for (const AutoWindow& w : kAutoWindows)
      if (autoMode == w.keyword)
        halfWidth = w.deviations * stddev;
    double center = median;
    if (centerMode == "mean")
      center = mean;
    else if (centerMode == "mode")
      center = mode;
    if (!minGiven)
      lower = center - halfWidth;
    if (!maxGiven)
      upper = center + halfWidth;
  }

  // "min" and "max" are the extremes of the pixels, while "min display" and "max display" are the
  // window after any explicit bounds.
  if (printStats) {
    std::cout << "nx: " << image.nx << std::endl;
    std::cout << "ny: " << image.ny << std::endl;
    std::cout << "min: " << min << std::endl;
    std::cout << "max: " << max << std::endl;
    std::cout << "mean: " << mean << std::endl;
    std::cout << "mode: " << mode << std::endl;
    std::cout << "stddev: " << stddev << std::endl;
    std::cout << "min display: " << lower << std::endl;
    std::cout << "max display: " << upper << std::endl;
  }

  if (display)
    return 0;
  // Stays false unless an exporter reports success. Both PNG formats share exportPng and differ
  // just in the bit depth, 8 or 16.
  bool written = false;
  if (format == "pgm")
    written = image.exportPgm(outFile, scale, scale, lower, upper);
  else if (format == "pgmasc")
    written = image.exportPgmAscii(outFile, scale, scale, lower, upper);
  else if (format == "png")
    written = image.exportPng(outFile, 8, scale, scale, lower, upper);
  else if (format == "png16")
    written = image.exportPng(outFile, 16, scale, scale, lower, upper);
  if (!written) {
    error_report(ERR_SEVERE, "Unable to write file %s%s", outFile, file_replace_reason());
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char* argv[]) { return program_entry(argc, argv, picconvert_main); }
