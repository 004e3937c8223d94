// tomobuild: reconstructs an image file from a projection file by filtered
// backprojection.

#include <getopt.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>

#include "datafiles/ImageArrayFile.h"
#include "datafiles/ImageLabel.h"
#include "datafiles/Projections.h"
#include "recon/Backprojector.h"
#include "recon/ProcessSignal.h"
#include "recon/ReconstructionDriver.h"
#include "recon/SignalFilter.h"
#include "support/ElapsedTimer.h"
#include "support/ErrorReport.h"
#include "support/FileReplace.h"
#include "support/NameTable.h"
#include "support/ProgramEntry.h"

namespace {

// These are the values getopt_long returns for the long options. They start at 1 because 0 and -1
// have meanings of their own there.
enum {
  O_INTERP = 1,
  O_FILTER,
  O_FILTER_METHOD,
  O_FILTER_GENERATION,
  O_FILTER_PARAM,
  O_BACKPROJ,
  O_PREINTERPOLATION_FACTOR,
  O_ZEROPAD,
  O_TRACE,
  O_DEBUG,
  O_VERBOSE,
  O_HELP,
  O_VERSION,
};

// The rows stand in another order than the enum. That does no harm, because getopt_long finds a
// row by its name and returns the value stored in it. The row of nulls marks the end and must stay
// last.
const struct option tomobuild_options[] = {
    {"interp", required_argument, nullptr, O_INTERP},
    {"preinterpolation-factor", required_argument, nullptr, O_PREINTERPOLATION_FACTOR},
    {"filter", required_argument, nullptr, O_FILTER},
    {"filter-method", required_argument, nullptr, O_FILTER_METHOD},
    {"zeropad", required_argument, nullptr, O_ZEROPAD},
    {"filter-generation", required_argument, nullptr, O_FILTER_GENERATION},
    {"filter-param", required_argument, nullptr, O_FILTER_PARAM},
    {"backproj", required_argument, nullptr, O_BACKPROJ},
    {"trace", required_argument, nullptr, O_TRACE},
    {"debug", no_argument, nullptr, O_DEBUG},
    {"verbose", no_argument, nullptr, O_VERBOSE},
    {"help", no_argument, nullptr, O_HELP},
    {"version", no_argument, nullptr, O_VERSION},
    {nullptr, 0, nullptr, 0},
};

void tomobuild_usage(const char* program) {
  std::cout << "usage: " << program_basename(program)
            << " raysum-file image-file nx-image ny-image [OPTIONS]\n";
  // The lines are kept in a table and printed by one loop, with a single flush at the end.
  static const char* const lines[] = {
      "Image reconstruction from raysum projections",
      "",
      "  raysum-file     Input raysum file",
      "  image-file      Output image file in ROV2E format",
      "  nx-image        Number of columns in output image",
      "  ny-image        Number of rows in output image",
      "  --interp        Interpolation method during backprojection",
      "    nearest     Nearest neighbor interpolation",
      "    linear      Linear interpolation",
      "  --preinterpolate  Preinterpolation factor (default = 1)",
      "                    Used only with frequency-based filtering",
      "  --filter       Filter name",
      "    abs_bandlimit Abs * Bandlimiting (default)",
      "    abs_sinc      Abs * Sinc",
      "    abs_cosine    Abs * Cosine",
      "    abs_hamming   Abs * Hamming",
      "    shepp         Shepp-Logan",
      "    bandlimit     Bandlimiting",
      "    sinc          Sinc",
      "    cosine        Cosine",
      "    triangle      Triangle",
      "    hamming       Hamming",
      "  --filter-method  Filter method before backprojections",
      "    convolution      Spatial filtering (default)",
      "    fourier          Frequency filtering with discete fourier",
      "    fourier_table    Frequency filtering with table lookup fourier",
      "    fft              Fast Fourier Transform",
      "  --zeropad n   Set zeropad level (default = 0)",
      "                set n to number of powers to two to pad",
      "  --filter-generation  Filter Generation mode",
      "    direct       Use direct filter in spatial or frequency domain (default)",
      "    inverse_fourier  Use inverse fourier transform of inverse filter",
      "  --backproj    Backprojection Method",
      "    trig        Trigometric functions at every point",
      "    table       Trigometric functions with precalculated table",
      "    diff        Difference method",
      "    diff2       Optimized difference method (default)",
      "    idiff2      Optimized difference method with integer math",
      "    idiff3      Highly-optimized difference method with integer math",
      "  --filter-param Alpha level for Hamming filter",
      "  --trace        Set tracing to level",
      "     none        No tracing (default)",
      "     console     Text level tracing",
      "     phantom     Trace phantom",
      "     proj        Trace allrays",
      "     plot        Trace plotting",
      "     clipping    Trace clipping",
      "  --verbose      Turn on verbose mode",
      "  --debug        Turn on debug mode",
      "  --version      Print version",
      "  --help         Print this help message",
  };
  for (const char* line : lines)
    std::cout << line << "\n";
  std::cout.flush();
}

void print_version() {
  std::cout << program_version_text() << "\n";
  std::cout.flush();
}

// The header fields that lay out the image grid: the image spans a square of
// the phantom length, which must be a positive finite length. The increments
// and the focal length are checked where the backprojector is built.
bool grid_fields_valid(const Projections& projections) {
  // A NaN fails the comparison with 0, and isfinite then catches positive infinity, which would
  // pass it.
  if (projections.phmLen > 0 && std::isfinite(projections.phmLen))
    return true;
  error_report(ERR_SEVERE, "Invalid phantom length phmLen=%g in projection file %s",
               projections.phmLen, projections.filename.c_str());
  return false;
}

// The header fields and records that enter the filter: a positive finite
// detector increment (a negative one would negate the image), and a finite
// angle and finite detector values in every view (one NaN or inf spreads
// over the whole image). Checked before any filter is built.
bool scan_data_valid(const Projections& projections) {
  const char* name = projections.filename.c_str();
  // Written as !(x > 0) and not as x <= 0 because a NaN makes both comparisons false: x <= 0 would
  // let it through, while the negated form refuses it.
  if (!(projections.detInc > 0) || !std::isfinite(projections.detInc)) {
    error_report(ERR_SEVERE, "Invalid detector increment detInc=%g in projection file %s",
                 projections.detInc, name);
    return false;
  }
  // With no view records there is nothing more to check, and the loop below would follow a null
  // pointer.
  if (projections.m_projData == nullptr)
    return true;
  // Stops at the first bad value, so one message is printed even if many values are bad. The view
  // and detector numbers in it count from 0.
  for (int v = 0; v < projections.nView; v++) {
    const DetArray* view = projections.m_projData[v];
    if (!std::isfinite(view->viewAngle)) {
      error_report(ERR_SEVERE, "Invalid view angle %g of view %d in projection file %s",
                   view->viewAngle, v, name);
      return false;
    }
    // The bound is the view's own detector count and not the one in the header, so the loop stays
    // within what this record says it holds.
    for (int j = 0; j < view->nDet; j++) {
      if (!std::isfinite(view->detValues[j])) {
        error_report(ERR_SEVERE,
                     "Invalid detector value %g of view %d detector %d in projection file %s",
                     static_cast<double>(view->detValues[j]), v, j, name);
        return false;
      }
    }
  }
  return true;
}

// The number of pixels that are not finite.
long non_finite_pixels(const ImageArrayFile& image) {
  // The loop counts on to the end and does not stop at the first bad pixel, because the message in
  // tomobuild_main tells how many of the pixels overflowed. A true comparison adds 1 and a false
  // one adds 0.
  long count = 0;
  for (int ix = 0; ix < image.nx; ix++) {
    const float* column = image.arrayData[ix];
    for (int iy = 0; iy < image.ny; iy++)
      count += !std::isfinite(column[iy]);
  }
  return count;
}

// "tomobuild: NXxNY, filter[: alpha=P], interp, preinterpolationFactor=F, backproj"
std::string build_remark(int nx, int ny, const std::string& filterName, double filterParam,
                         const std::string& interpName, int interpFactor,
                         const std::string& backprojName) {
  std::ostringstream filterDesc;
  filterDesc << filterName;
  // A negative value means that no parameter was given, -1 being the default, and is left out of
  // the text. With 256 x 256, abs_hamming, 0.54, linear, factor 1 and idiff3 the result is
  // "tomobuild: 256x256, abs_hamming: alpha=0.54, linear, preinterpolationFactor=1, idiff3".
  if (filterParam >= 0.0)
    filterDesc << ": alpha=" << filterParam;
  std::ostringstream remark;
  remark << "tomobuild: " << nx << "x" << ny << ", " << filterDesc.str() << ", " << interpName
         << ", preinterpolationFactor=" << interpFactor << ", " << backprojName;
  return remark.str();
}

// Goes from cheap checks to costly steps: options, sizes, reading, scan checks, allocation,
// reconstruction, a check of the pixels and then the file. Failures return 1, and each comes
// before fileCreate or from it, so an image that did not pass is not written.
int tomobuild_main(int argc, char* argv[]) {
  // Started before the options are parsed, so the recorded time includes reading the scan and
  // building the filter as well as the backprojection.
  ElapsedTimer timer;

  // The defaults are fetched as names from the same tables that define the keywords. Defaults and
  // typed names then reach the driver in the same form, and a renamed keyword cannot leave an
  // outdated default here.
  std::string filterName = filter_id_to_name(0);
  std::string filterMethodName = filter_method_id_to_name(0);
  std::string filterGenerationName = filter_generation_id_to_name(0);
  std::string interpName = interp_id_to_name(INTERP_LINEAR);
  std::string backprojName = backproj_id_to_name(BPROJ_IDIFF3);
  double filterParam = -1.0;
  int zeropad = 1;
  int interpFactor = 1;
  int traceLevel = TRACE_NONE;
  bool verbose = false;

  opterr = 1;
  while (true) {
    int c = getopt_long(argc, argv, "", tomobuild_options, nullptr);
    if (c == -1)
      break;
    switch (c) {
      case O_INTERP:
        // Names for interpolation, filter, method, generation and backprojection are stored
        // without a check. They are passed to the driver, whose failed flag is tested after it is
        // built.
        interpName = optarg;
        break;
      case O_PREINTERPOLATION_FACTOR:
        if (!option_to_int(optarg, interpFactor)) {
          tomobuild_usage(argv[0]);
          return 1;
        }
        break;
      case O_FILTER:
        filterName = optarg;
        break;
      case O_FILTER_METHOD:
        filterMethodName = optarg;
        break;
      case O_ZEROPAD:
        if (!option_to_int(optarg, zeropad)) {
          tomobuild_usage(argv[0]);
          return 1;
        }
        break;
      case O_FILTER_GENERATION:
        filterGenerationName = optarg;
        break;
      case O_FILTER_PARAM:
        if (!option_to_double(optarg, filterParam)) {
          tomobuild_usage(argv[0]);
          return 1;
        }
        break;
      case O_BACKPROJ:
        backprojName = optarg;
        break;
      case O_TRACE:
        traceLevel = trace_name_to_id(optarg);
        // The trace level is the one name that is checked during parsing, because it is passed on
        // as an id and not as text.
        if (traceLevel == TRACE_INVALID) {
          tomobuild_usage(argv[0]);
          return 1;
        }
        break;
      case O_DEBUG:
        break;
      case O_VERBOSE:
        verbose = true;
        break;
      case O_HELP:
        tomobuild_usage(argv[0]);
        return 0;
      case O_VERSION:
        print_version();
        return 0;
      default:
        // getopt_long has printed its complaint: an invalid command line.
        tomobuild_usage(argv[0]);
        return 1;
    }
  }

  // Four operands are needed: the raysum file, the image file, and the columns and rows. The test
  // guards the reads up to argv[optind + 3] that follow.
  if (optind + 4 != argc) {
    tomobuild_usage(argv[0]);
    return 1;
  }
  const std::string projName = argv[optind];
  const std::string imageName = argv[optind + 1];
  int nx = 0;
  int ny = 0;
  if (!str_to_int(argv[optind + 2], nx) || nx < 1) {
    error_report(ERR_SEVERE, "Invalid number of image columns %s", argv[optind + 2]);
    return 1;
  }
  if (!str_to_int(argv[optind + 3], ny) || ny < 1) {
    error_report(ERR_SEVERE, "Invalid number of image rows %s", argv[optind + 3]);
    return 1;
  }
  // Comes after both sizes are known to be positive, and before the projection file is read, so an
  // impossible size is refused without the cost of loading the scan.
  if (!ImageArrayFile::arraySizeFits(nx, ny)) {
    error_report(ERR_SEVERE, "Image of %d x %d pixels is too large for an image file", nx, ny);
    return 1;
  }

  // The remark records the factor the filter method works with.
  const int methodId = filter_method_name_to_id(filterMethodName.c_str());
  // An unknown method name is not refused here. The typed factor then goes into the remark as it
  // is, and the name goes on to the driver.
  const int usedFactor = methodId == FILTER_METHOD_INVALID
                             ? interpFactor
                             : filter_method_preinterpolation_factor(methodId, interpFactor);
  std::string remark =
      build_remark(nx, ny, filterName, filterParam, interpName, usedFactor, backprojName);
  if (verbose)
    std::cout << "SRemark: " << remark << "\n";

  // Declared before the driver and so destroyed after it, which keeps the scan alive for as long
  // as the driver exists.
  Projections projections;
  bool read = false;
  // There are two separate outcomes to test. The call's own result tells whether the step got the
  // memory it needed, while read, set inside the lambda, tells whether readFile succeeded. It
  // starts as false, so a step cut short does not count as a successful read.
  if (!program_step_allocates("the projection file " + projName,
                              [&] { read = projections.readFile(projName); }))
    return 1;
  if (!read) {
    error_report(ERR_SEVERE, "Can not read projection file %s", projName.c_str());
    return 1;
  }

  if (verbose) {
    std::ostringstream header;
    projections.headerPrint(header);
    std::cout << header.str();
    std::cout.flush();
  }
  // The phantom length is tested first, and if it is bad the scan data is not looked at, so a run
  // gives one message. Both tests come before the image is allocated and the filter is built.
  if (!grid_fields_valid(projections) || !scan_data_valid(projections))
    return 1;

  // The image stays until the program ends.
  static std::unique_ptr<ImageArrayFile> imageFile;
  // A local object, unlike the static image: it is destroyed when this function returns, while the
  // image it was built on still exists.
  std::unique_ptr<ReconstructionDriver> driver;
  // This text names the step for program_step_allocates and is used again within the longer text
  // for the reconstruction.
  const std::string imageWhat =
      "an image of " + std::to_string(nx) + " x " + std::to_string(ny) + " pixels";
  // imageFile is set inside the step, so it may be dereferenced only once the call has returned
  // true.
  if (!program_step_allocates(imageWhat, [&] {
        imageFile.reset(new ImageArrayFile(nx, ny, ImageArrayFile::DATA_TYPE_REAL));
      }))
    return 1;
  // The filter's tables and buffers and the backprojector's tables.
  const std::string reconstructionWhat = "the reconstruction of " + imageWhat;
  // The driver gets plain character pointers into the name strings. Those strings are declared
  // earlier in this function and not changed from here on, so the pointers hold for as long as the
  // driver does.
  if (!program_step_allocates(reconstructionWhat, [&] {
        driver.reset(new ReconstructionDriver(
            projections, *imageFile, filterName.c_str(), filterParam, filterMethodName.c_str(),
            zeropad, filterGenerationName.c_str(), interpName.c_str(), interpFactor,
            backprojName.c_str(), traceLevel, nullptr));
      }))
    return 1;
  // Building the driver can succeed as far as memory goes and still fail, so the flag needs a test
  // of its own before reconstructAllViews is called. failText holds the reason.
  if (driver->failed) {
    std::cout << driver->failText << "\n";
    std::cout.flush();
    return 1;
  }

  // Guarded like the construction and under the same description, so running out of memory here is
  // reported in the same terms.
  if (!program_step_allocates(reconstructionWhat, [&] { driver->reconstructAllViews(); }))
    return 1;
  // The clock stops here, so the check of the pixels and the writing of the file are not part of
  // the recorded time.
  timer.timerEnd();
  // Finite views and a finite filter can still sum beyond a float's range
  // (a large Hamming parameter): such an image is refused, not written.
  const long overflowed = non_finite_pixels(*imageFile);
  if (overflowed > 0) {
    // The cast applies to nx before the multiplication, so the product is computed as a long,
    // which is also the type that %ld requires.
    error_report(ERR_SEVERE,
                 "Reconstruction overflows the image's floats in %ld of %ld pixels; "
                 "image file %s not written",
                 overflowed, static_cast<long>(nx) * ny, imageName.c_str());
    return 1;
  }

  // The label from the scan comes first and this program's remark second, so the image carries its
  // history in order. Both must be added before fileCreate to become part of the file.
  imageFile->labelAppend(projections.label);
  imageFile->labelAppend(LABEL_HISTORY, remark, timer.elapsed());
  // The reason text follows the file name directly, since the format puts nothing between the two.
  if (!imageFile->fileCreate(imageName)) {
    error_report(ERR_SEVERE, "Can not write image file %s%s", imageName.c_str(),
                 file_replace_reason());
    return 1;
  }

  // Printed after the file has been created, so a run that fails shows no run time. The figure is
  // the same elapsed time that was passed to the history entry.
  if (verbose)
    std::cout << "Run time: " << timer.elapsed() << " seconds\n";
  return 0;
}

}  // namespace

int main(int argc, char* argv[]) { return program_entry(argc, argv, tomobuild_main); }
