// shapepaint: writes an image file of a phantom, rasterised with sub-samples,
// or of a signal filter's response about the image centre.

#include <getopt.h>
#include <strings.h>

#include <cfloat>
#include <cmath>
#include <iostream>
#include <sstream>
#include <string>

#include "datafiles/ImageArrayFile.h"
#include "datafiles/ImageLabel.h"
#include "phantom/Phantom.h"
#include "recon/SignalFilter.h"
#include "support/ElapsedTimer.h"
#include "support/ErrorReport.h"
#include "support/FileReplace.h"
#include "support/NameTable.h"
#include "support/ProgramEntry.h"

namespace {

// These are the results getopt_long hands to the switch in shapepaint_main. They begin at 1 to
// keep clear of its own results 0 and -1.
enum {
  O_PHANTOM = 1,
  O_PHMFILE,
  O_DESC,
  O_NSAMPLE,
  O_FILTER,
  O_FILTER_DOMAIN,
  O_FILTER_BW,
  O_FILTER_PARAM,
  O_TRACE,
  O_VERBOSE,
  O_DEBUG,
  O_HELP,
  O_VERSION,
};

// Each name is paired with its enum value, so the order of the rows has no effect. A row marked
// required_argument guarantees that optarg is set when its case runs, which is why the cases use
// optarg without a null test.
const struct option shapepaint_options[] = {
    {"phantom", required_argument, nullptr, O_PHANTOM},
    {"phmfile", required_argument, nullptr, O_PHMFILE},
    {"desc", required_argument, nullptr, O_DESC},
    {"nsample", required_argument, nullptr, O_NSAMPLE},
    {"filter", required_argument, nullptr, O_FILTER},
    {"filter-domain", required_argument, nullptr, O_FILTER_DOMAIN},
    {"filter-bw", required_argument, nullptr, O_FILTER_BW},
    {"filter-param", required_argument, nullptr, O_FILTER_PARAM},
    {"trace", required_argument, nullptr, O_TRACE},
    {"verbose", no_argument, nullptr, O_VERBOSE},
    {"debug", no_argument, nullptr, O_DEBUG},
    {"help", no_argument, nullptr, O_HELP},
    {"version", no_argument, nullptr, O_VERSION},
    {nullptr, 0, nullptr, 0},
};

// Sub-samples per axis beyond which ns * ns samples per pixel overflow an int.
const int MAX_NSAMPLE = 46340;

// Prints to standard output and returns; the caller picks the exit status, 0 after --help or
// --version and 1 after a bad command line.
void shapepaint_usage(const char* program) {
  std::cout << "shapepaint_usage: " << program_basename(program)
            << " outfile nx ny [--phantom phantom-name] [--phmfile filename] [--filter "
               "filter-name] [OPTIONS]\n";
  std::cout << "Generate phantom image from a predefined --phantom or a --phmfile\n";
  std::cout << std::endl;
  std::cout << "     outfile         Name of output file for image\n"
               "     nx              Number of pixels X-axis\n"
               "     ny              Number of pixels Y-axis\n"
               "     --phantom       Phantom to use for projection\n"
               "        herman       Herman head phantom\n"
               "        herman-b     Herman head phantom (Bordered)\n"
               "        shepp-logan  Shepp-Logan head phantom\n"
               "        shepp-logan-b Shepp-Logan head phantom (Bordered)\n"
               "        unitpulse    Unit pulse phantom\n"
               "     --phmfile       Generate Phantom from phantom file\n"
               "     --filter        Generate Phantom from a filter function\n"
               "       abs_bandlimit Abs * Bandlimiting\n"
               "       abs_sinc      Abs * Sinc\n"
               "       abs_cos       Abs * Cosine\n"
               "       abs_hamming   Abs * Hamming\n"
               "       shepp         Shepp-Logan\n"
               "       bandlimit     Bandlimiting\n"
               "       sinc          Sinc\n"
               "       cos           Cosine\n"
               "       triangle      Triangle\n"
               "       hamming       Hamming\n"
               "     --filter-param  Alpha level for Hamming filter\n"
               "     --filter-domain Set domain of filter\n"
               "         spatial     Spatial domain (default)\n"
               "         freq        Frequency domain\n"
               "     --filter-bw     Filter bandwidth (default = 1)\n"
               "     --desc          Description of raysum\n"
               "     --nsample       Number of samples per axis per pixel (default = 1)\n"
               "     --trace         Trace level to use\n"
               "        none         No tracing (default)\n"
               "        console      Trace text level\n"
               "        phantom      Trace phantom\n"
               "        proj         Trace projections\n"
               "        plot         Trace plot\n"
               "        clipping     Trace clipping\n"
               "     --debug         Debug mode\n"
               "     --verbose       Verbose mode\n"
               "     --version       Print version\n"
               "     --help          Print this help message\n";
  std::cout.flush();
}

// The usage text spells two filters and a domain in short forms; they stand
// for these keywords.
std::string filter_keyword(const std::string& name) {
  // The comparison ignores case, so "COS" also becomes "cosine". Other names pass through as
  // typed, and shapepaint_main refuses those that the filter table does not know.
  if (strcasecmp(name.c_str(), "cos") == 0)
    return "cosine";
  if (strcasecmp(name.c_str(), "abs_cos") == 0)
    return "abs_cosine";
  return name;
}

std::string domain_keyword(const std::string& name) {
  // Works like filter_keyword: "freq" in upper or lower case becomes "frequency", and anything
  // else is left for the domain lookup to accept or refuse.
  if (strcasecmp(name.c_str(), "freq") == 0)
    return "frequency";
  return name;
}

// Finds the first pixel, column by column, that is not a finite number.
bool find_non_finite_pixel(const ImageArrayFile& image, int& column, int& row) {
  // arrayData is indexed by column and then by row. If the pixels (1,0) and (0,1) are both bad,
  // the result is (0,1), because column 0 is searched to its end before column 1 begins.
  for (int ix = 0; ix < image.nx; ix++) {
    for (int iy = 0; iy < image.ny; iy++) {
      // isfinite is false for NaN as well as for both infinities, so one test covers an overflowed
      // sum and an undefined one.
      if (!std::isfinite(image.arrayData[ix][iy])) {
        column = ix;
        row = iy;
        return true;
      }
    }
  }
  // column and row are left as they were, so a caller may use them only after a true result.
  return false;
}

// Runs in a strict order: parse the options, check the operands and names, build the history text,
// load the phantom, compute the pixels, check them, and write the file. A failing step returns 1
// before the file is written, so fileCreate sees only an image that has passed the checks.
int shapepaint_main(int argc, char* argv[]) {
  std::string phantomName;
  std::string phmFile;
  std::string desc;
  int nsample = 1;
  std::string filterName;
  // The default is held as a name, not an id, so that it takes the same path through
  // domain_keyword and the lookup as a name typed by the user.
  std::string filterDomain = domain_id_to_name(DOMAIN_SPATIAL);
  double filterBW = 1;
  double filterParam = 1;
  int trace = TRACE_NONE;
  bool verbose = false;

  opterr = 1;
  while (true) {
    int c = getopt_long(argc, argv, "", shapepaint_options, nullptr);
    if (c == -1)
      break;
    switch (c) {
      case O_PHANTOM:
        phantomName = optarg;
        break;
      case O_PHMFILE:
        phmFile = optarg;
        break;
      case O_DESC:
        desc = optarg;
        break;
      case O_NSAMPLE:
        // A count below 1 samples each pixel once, at its centre; above the
        // limit ns * ns overflows.
        if (!option_to_int(optarg, nsample) || nsample > MAX_NSAMPLE) {
          // The test before this accepts 46340, whose square 2147395600 fits a 32-bit int, and
          // refuses 46341, whose square 2147488281 does not.
          error_report(ERR_SEVERE, "Error setting --nsample to %s\n", optarg);
          shapepaint_usage(argv[0]);
          return 1;
        }
        break;
      case O_FILTER:
        // The name is just stored here. It is checked after the loop, when the domain and the
        // parameter are known too, so these options may come in any order.
        filterName = optarg;
        break;
      case O_FILTER_DOMAIN:
        filterDomain = optarg;
        break;
      case O_FILTER_BW:
        if (!option_to_double(optarg, filterBW)) {
          error_report(ERR_SEVERE, "Error setting --filter-bw to %s\n", optarg);
          shapepaint_usage(argv[0]);
          return 1;
        }
        break;
      case O_FILTER_PARAM:
        if (!option_to_double(optarg, filterParam)) {
          error_report(ERR_SEVERE, "Error setting --filter-param to %s\n", optarg);
          shapepaint_usage(argv[0]);
          return 1;
        }
        break;
      case O_TRACE:
        // Unlike the filter names, the trace name is turned into its id at once, since its check
        // depends on no other option.
        trace = trace_name_to_id(optarg);
        if (trace == TRACE_INVALID) {
          shapepaint_usage(argv[0]);
          return 1;
        }
        break;
      case O_VERBOSE:
        verbose = true;
        break;
      case O_DEBUG:
        break;
      case O_HELP:
        shapepaint_usage(argv[0]);
        return 0;
      case O_VERSION:
        std::cerr << program_version_text() << "\n";
        shapepaint_usage(argv[0]);
        return 0;
      default:
        shapepaint_usage(argv[0]);
        return 1;
    }
  }

  // One source of pixels is required: a named phantom, a phantom file or a filter. This is tested
  // before the operand count, so a command line that lacks both gets this message.
  if (phantomName.empty() && filterName.empty() && phmFile.empty()) {
    std::cerr << "No phantom defined\n";
    std::cerr << std::endl;
    shapepaint_usage(argv[0]);
    return 1;
  }
  // The three operands are outfile, nx and ny. The test has to come before argv[optind + 1] and
  // argv[optind + 2] are read as sizes. For "shapepaint out.if 256 256 --phantom herman", argc is
  // 6 and optind ends at 3, which leaves three.
  if (argc - optind != 3) {
    shapepaint_usage(argv[0]);
    return 1;
  }
  const std::string outFile = argv[optind];
  int nx = 0;
  int ny = 0;
  // Sizes below 1 make no image; the pixel array's byte count must fit its
  // 32-bit field.
  if (!option_to_int(argv[optind + 1], nx) || nx < 1) {
    error_report(ERR_SEVERE, "Error setting nx to %s\n", argv[optind + 1]);
    shapepaint_usage(argv[0]);
    return 1;
  }
  // The tests rely on their order: nx has passed already and ny < 1 is ruled out first, so
  // arraySizeFits is called with two positive sizes. A pair that is too large together is
  // therefore reported as an error in ny.
  if (!option_to_int(argv[optind + 2], ny) || ny < 1 || !ImageArrayFile::arraySizeFits(nx, ny)) {
    error_report(ERR_SEVERE, "Error setting ny to %s\n", argv[optind + 2]);
    shapepaint_usage(argv[0]);
    return 1;
  }

  // The translated keywords are for lookups and for the computation. The text as typed is kept for
  // the history label and for the messages about invalid names, so "cos" is recorded as "cos"
  // although "cosine" is computed.
  const std::string filterKey = filter_keyword(filterName);
  const std::string domainKey = domain_keyword(filterDomain);
  // Without --filter, the domain and the parameter do not enter the image, so they are not
  // checked.
  if (!filterName.empty()) {
    if (filter_name_to_id(filterKey.c_str()) == FILTER_INVALID) {
      error_report(ERR_SEVERE, "Invalid Filter name %s", filterName.c_str());
      shapepaint_usage(argv[0]);
      return 1;
    }
    if (domain_name_to_id(domainKey.c_str()) == DOMAIN_INVALID) {
      error_report(ERR_SEVERE, "Invalid domain name %s", filterDomain.c_str());
      shapepaint_usage(argv[0]);
      return 1;
    }
    // This comes after the name check because filter_param_fits needs a valid filter id. Refusing
    // a parameter here saves computing an image that would be thrown away. The usage text is left
    // out, since the command line itself was well formed.
    if (!filter_param_fits(filter_name_to_id(filterKey.c_str()), filterParam)) {
      error_report(ERR_SEVERE, "%s", filter_param_too_large_text(filterKey, filterParam).c_str());
      return 1;
    }
  }

  // This text becomes the image's history entry. With nx and ny 256, nsample 2, the phantom herman
  // and the description "test" it reads "shapepaint: nx=256, ny=256, nsample=2, phantom=herman:
  // test".
  std::ostringstream label;
  label << "shapepaint: nx=" << nx << ", ny=" << ny << ", nsample=" << nsample << ", ";
  if (!phmFile.empty())
    label << "phantomFile=" << phmFile;
  else if (!phantomName.empty())
    label << "phantom=" << phantomName;
  else
    label << "filter=" << filterName << " - " << filterDomain;
  if (!desc.empty())
    label << ": " << desc;
  const std::string labelText = label.str();

  // With just a filter this object stays as constructed, yet its contentKind is still read below.
  // A new Phantom must therefore not count as a unit pulse, or the filter branch would not be
  // reached.
  Phantom phantom;
  if (!phantomName.empty()) {
    phantom.createFromStandard(phantomName);
    // createFromStandard reports an unknown name through the failed flag and failText, so the flag
    // has to be tested before the phantom is used.
    if (phantom.failed) {
      std::cout << phantom.failText << std::endl;
      std::cout << std::endl;
      shapepaint_usage(argv[0]);
      return 1;
    }
  }
  // The phantom reports what was wrong with the file itself.
  if (!phmFile.empty() && !phantom.createFromFile(phmFile))
    return 1;

  if (verbose) {
    std::cout << "Rasterize Phantom to Image\n";
    std::cout << std::endl;
  }

  // The sizes passed arraySizeFits above, so the array's byte count fits the file's field.
  ImageArrayFile image(nx, ny, ImageArrayFile::DATA_TYPE_REAL);
  // Every pixel starts at 0, also where rasterising leaves an image alone.
  image.arrayDataClear();

  // The timer covers the computing of the pixels and not the loading of the phantom or the writing
  // of the file.
  ElapsedTimer timer;
  // A unit pulse is not rasterised: one pixel is set to 1 and the rest keep the 0 from
  // arrayDataClear. Integer division picks the pixel, so 256 x 256 gives [128][128], 5 x 5 gives
  // [2][2], and a 1 x 1 image gives [0][0], which is still inside the array.
  if (phantom.contentKind == PHANTOM_CONTENT_UNITPULSE)
    image.arrayData[nx / 2][ny / 2] = 1.0f;
  else if (filterName.empty())
    phantom.rasterize(image, nsample, trace);
  else
    image.fillFilterResponse(domainKey.c_str(), filterBW, filterKey.c_str(), filterParam, 1.0,
                             1.0);
  const double calcTime = timer.timerEnd();

  // Each attenuation fits a float, but where elements overlap, or the
  // sub-samples of a pixel are summed, the sum may not.
  int badColumn = 0;
  int badRow = 0;
  // The unit pulse is left out because its pixels are just 0 and 1. Filter images are left out
  // because they have a message of their own below, which names the options that shape the
  // response.
  if (filterName.empty() && phantom.contentKind != PHANTOM_CONTENT_UNITPULSE &&
      find_non_finite_pixel(image, badColumn, badRow)) {
    error_report(ERR_SEVERE, "Attenuations add up beyond the range of a float (%g) at column %d, row %d",
                 static_cast<double>(FLT_MAX), badColumn, badRow);
    return 1;
  }
  // A window that fits may still, times a wide band's powers, not.
  if (!filterName.empty() && find_non_finite_pixel(image, badColumn, badRow)) {
    error_report(ERR_SEVERE,
                 "Filter response beyond the range of a float (%g) at column %d, row %d with "
                 "--filter-bw %g and --filter-param %g",
                 static_cast<double>(FLT_MAX), badColumn, badRow, filterBW, filterParam);
    return 1;
  }

  // The label has to be added before fileCreate so that the history is part of the image being
  // written. calcTime goes with it as the time the step took.
  image.labelAppend(LABEL_HISTORY, labelText, calcTime);
  if (!image.fileCreate(outFile)) {
    error_report(ERR_SEVERE, "Can not write image file %s%s", outFile.c_str(),
                 file_replace_reason());
    return 1;
  }

  if (verbose) {
    std::cout << "Time to rasterized phantom: " << calcTime << " seconds\n";
    std::cout.flush();
  }

  // Relies on the trace ids being ordered, so that TRACE_PHANTOM and the higher levels show the
  // image. The file is already written by now, so the answers typed here change what is displayed
  // and not what was saved.
  if (trace >= TRACE_PHANTOM) {
    int scale = 1;
    double minimum = 0;
    double maximum = 0;
    std::cout << "Enter display size scale (nominal = 1): ";
    std::cout.flush();
    std::cin >> scale;
    std::cout << "Enter minimum and maximum densities (min, max): ";
    std::cout.flush();
    std::cin >> minimum >> maximum;
    // The bounds are read as doubles and narrowed here, because display takes them as floats.
    image.display(scale, static_cast<float>(minimum), static_cast<float>(maximum));
  }
  return 0;
}

}  // namespace

int main(int argc, char* argv[]) { return program_entry(argc, argv, shapepaint_main); }
