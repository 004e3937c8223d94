// rayscan: simulates a scan of a phantom and writes the projection file.

#include <getopt.h>

#include <cfloat>
#include <cmath>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>

#include "datafiles/ImageArrayFile.h"
#include "datafiles/Projections.h"
#include "phantom/Phantom.h"
#include "scanner/Scanner.h"
#include "support/ElapsedTimer.h"
#include "support/ErrorReport.h"
#include "support/FileReplace.h"
#include "support/NameTable.h"
#include "support/ProgramEntry.h"

namespace {

// Simulates a scan of a phantom and saves the resulting raysums as a projection file. rayscan_main
// parses the options and the three positional arguments, builds the Phantom, and hands it to a
// Scanner with the geometry and counts. The Scanner sizes the Projections object and then fills it
// view by view. The values are saved only if the scan raised no report and each raysum is finite,
// so a bad scan leaves before the writing step. The remark text is built early from the arguments
// and attached just before the file is written.
enum {
  O_PHANTOM = 1,
  O_PHMFILE,
  O_DESC,
  O_NRAY,
  O_ROTANGLE,
  O_GEOMETRY,
  O_FOCAL_LENGTH,
  O_FIELD_OF_VIEW,
  O_TRACE,
  O_VERBOSE,
  O_DEBUG,
  O_VERSION,
  O_HELP,
};

const struct option rayscan_options[] = {
    {"phantom", required_argument, nullptr, O_PHANTOM},
    {"phmfile", required_argument, nullptr, O_PHMFILE},
    {"desc", required_argument, nullptr, O_DESC},
    {"nray", required_argument, nullptr, O_NRAY},
    {"rotangle", required_argument, nullptr, O_ROTANGLE},
    {"geometry", required_argument, nullptr, O_GEOMETRY},
    {"focal-length", required_argument, nullptr, O_FOCAL_LENGTH},
    {"field-of-view", required_argument, nullptr, O_FIELD_OF_VIEW},
    {"trace", required_argument, nullptr, O_TRACE},
    {"verbose", no_argument, nullptr, O_VERBOSE},
    {"debug", no_argument, nullptr, O_DEBUG},
    {"version", no_argument, nullptr, O_VERSION},
    {"help", no_argument, nullptr, O_HELP},
    {nullptr, 0, nullptr, 0},
};

// The phantom, geometry and trace names are plain text here and are resolved by other functions,
// so these lists must be kept in step with them by hand.
void rayscan_usage(const char* program) {
  std::cout
      << "usage: " << program_basename(program)
      << " outfile ndet nview [--phantom phantom-name] [--phmfile filename] [OPTIONS]\n"
      << "Calculate (projections) through phantom object, either a predefined --phantom or a "
         "--phmfile\n\n"
      << "     outfile          Name of output file for projections\n"
      << "     ndet             Number of detectors\n"
      << "     nview            Number of rotated views\n"
      << "     --phantom        Phantom to use for projection\n"
      << "        herman        Herman head phantom\n"
      << "        herman-b      Herman head phantom (Bordered)\n"
      << "        shepp-logan   Shepp-Logan head phantom\n"
      << "        shepp-logan-b Shepp-Logan head phantom (Bordered)\n"
      << "        unitpulse     Unit pulse phantom\n"
      << "     --phmfile        Get Phantom from phantom file\n"
      << "     --desc           Description of raysum\n"
      << "     --nray           Number of rays per detector (default = 1)\n"
      << "     --rotangle       Degrees to rotate view through (multiple of PI)\n"
      << "                      (default = 1)\n"
      << "     --geometry       Geometry of scanning\n"
      << "        parallel      Parallel scan beams (default)\n"
      << "        equilinear    Equilinear divergent scan beams\n"
      << "        equiangular   Equiangular divergent scan beams\n"
      << "     --focal-length   Focal length ratio (ratio to radius of phantom)\n"
      << "                      (default = 1)\n"
      << "     --field-of-view  Field of view (ratio to diameter of phantom square)\n"
      << "                      (default = 1)\n"
      << "     --trace          Trace level to use\n"
      << "        none          No tracing (default)\n"
      << "        console       Trace text level\n"
      << "        phantom       Trace phantom image\n"
      << "        proj          Trace projections\n"
      << "        plot          Trace plot\n"
      << "        clipping      Trace clipping\n"
      << "     --verbose        Verbose mode\n"
      << "     --debug          Debug mode\n"
      << "     --version        Print version\n"
      << "     --help           Print this help message\n";
  std::cout.flush();
}

void print_version() {
  std::cout << program_version_text() << "\n";
  std::cout.flush();
}

// Reports a number argument that did not convert, then the usage text.
int bad_number(const char* message, const char* arg, const char* program) {
  // The argument follows the message directly, so each message carries its own trailing space. The
  // complaint goes to standard error, the usage to standard output.
  std::cerr << message << arg << "\n";
  std::cerr.flush();
  rayscan_usage(program);
  return 1;
}

// Returns 0 after a written file, --help or --version, and 1 otherwise. The steps depend on each
// other: the scanner needs a finished phantom, and the projections need a scanner that did not
// fail.
int rayscan_main(int argc, char* argv[]) {
  std::string phantomName;
  std::string phmFileName;
  std::string description;
  // Held as text and not checked in the option loop; it goes to the Scanner as typed, and the
  // failed flag is tested after construction.
  std::string geometryName = geometry_id_to_name(GEOMETRY_PARALLEL);
  bool havePhantom = false;
  bool havePhmFile = false;
  int nray = 1;
  double rotangle = 1;
  double focalLengthRatio = 1;
  double fieldOfViewRatio = 1;
  int trace = TRACE_NONE;
  bool verbose = false;

  // Lets getopt_long print its own complaint about an unknown option or a missing argument, so the
  // default case adds just the usage.
  opterr = 1;
  while (true) {
    const int c = getopt_long(argc, argv, "", rayscan_options, nullptr);
    if (c == -1)
      break;
    switch (c) {
      case O_PHANTOM:
        phantomName = optarg;
        havePhantom = true;
        break;
      case O_PHMFILE:
        phmFileName = optarg;
        havePhmFile = true;
        break;
      case O_DESC:
        description = optarg;
        break;
      case O_NRAY:
        if (!option_to_int(optarg, nray))
          return bad_number("Error setting --nray to ", optarg, argv[0]);
        break;
      case O_ROTANGLE:
        if (!option_to_double(optarg, rotangle))
          return bad_number("Error setting --rotangle to ", optarg, argv[0]);
        break;
      case O_GEOMETRY:
        geometryName = optarg;
        break;
      // Both ratios are lengths against the phantom's: 0 or below would put
      // the source on or beyond the centre, or give the detectors no width or
      // a reversed order.
      case O_FOCAL_LENGTH:
        // Written as !(x > 0) instead of x <= 0 because every comparison with NaN is false: this
        // form refuses NaN, the other would let it through.
        if (!option_to_double(optarg, focalLengthRatio) || !(focalLengthRatio > 0))
          return bad_number("Error setting --focal-length to ", optarg, argv[0]);
        break;
      case O_FIELD_OF_VIEW:
        if (!option_to_double(optarg, fieldOfViewRatio) || !(fieldOfViewRatio > 0))
          return bad_number("Error setting --field-of-view to ", optarg, argv[0]);
        break;
      case O_TRACE:
        trace = trace_name_to_id(optarg);
        if (trace == TRACE_INVALID) {
          rayscan_usage(argv[0]);
          return 1;
        }
        break;
      case O_VERBOSE:
        verbose = true;
        break;
      case O_DEBUG:
        break;
      case O_VERSION:
        print_version();
        return 0;
      case O_HELP:
        rayscan_usage(argv[0]);
        return 0;
      default:
        rayscan_usage(argv[0]);
        return 1;
    }
  }

  if (!havePhantom && !havePhmFile) {
    std::cerr << "No phantom defined\n" << "\n";
    std::cerr.flush();
    rayscan_usage(argv[0]);
    return 1;
  }
  // The options have been consumed, so exactly the output name, ndet and nview must remain.
  if (argc - optind != 3) {
    rayscan_usage(argv[0]);
    return 1;
  }
  const std::string outFileName = argv[optind];
  int ndet = 0;
  int nview = 0;
  if (!option_to_int(argv[optind + 1], ndet))
    return bad_number("Error setting --ndet to ", argv[optind + 1], argv[0]);
  if (!option_to_int(argv[optind + 2], nview))
    return bad_number("Error setting --nview to ", argv[optind + 2], argv[0]);
  // A scan's values form its sinogram, an image of ndet by nview pixels, so
  // a scan is bounded as an image is. Counts below 1 are the scanner's to
  // refuse.
  if (ndet >= 1 && nview >= 1 && !ImageArrayFile::arraySizeFits(ndet, nview)) {
    error_report(ERR_SEVERE, "Scan of %d detectors by %d views is too large", ndet, nview);
    return 1;
  }

  // With --geometry parallel, --phantom herman and --desc test, 100 detectors and 90 views give
  // "rayscan: NDet=100, Nview=90, NRay=1, RotAngle=1, Geometry=parallel, Phantom=herman: test".
  // RotAngle is the multiple of pi as given, not radians. If both phantom options are present,
  // just the file is named.
  std::ostringstream remarkStream;
  remarkStream << "rayscan: NDet=" << ndet << ", Nview=" << nview << ", NRay=" << nray
               << ", RotAngle=" << rotangle << ", Geometry=" << geometryName << ", ";
  if (havePhmFile)
    remarkStream << "PhantomFile=" << phmFileName;
  else
    remarkStream << "Phantom=" << phantomName;
  if (!description.empty())
    remarkStream << ": " << description;
  const std::string remark = remarkStream.str();

  Phantom phm;
  // With both options given, the standard phantom is created first and the file is then read into
  // the same object. A bad name brings up the usage, since it was typed as an option.
  if (havePhantom && !phm.createFromStandard(phantomName)) {
    std::cout << phm.failText << "\n" << std::flush << "\n" << std::flush;
    rayscan_usage(argv[0]);
    return 1;
  }
  // A phantom file that cannot be read has already been reported.
  if (havePhmFile && !phm.createFromFile(phmFileName))
    return 1;

  // The option counts in multiples of pi, and the scanner gets radians: the default 1 is a half
  // turn, about 3.1416, and 2 is a full turn, about 6.2832.
  const double rotation = rotangle * 3.141592653589793;
  Scanner scanner(phm, geometryName, ndet, nview, nray, rotation, focalLengthRatio,
                  fieldOfViewRatio);
  if (scanner.failed) {
    std::cout << "Scanner Creation Error: " << scanner.failText << "\n" << std::flush;
    return 1;
  }

  // Declared outside the lambda, which captures by reference, so that the object outlives the
  // allocation step and is there for the scan and the writer.
  std::unique_ptr<Projections> proj;
  const std::string scanWhat = std::to_string(nview) + " views of " + std::to_string(ndet) +
                               " detectors";
  if (!program_step_allocates(scanWhat, [&] { proj = std::make_unique<Projections>(scanner); }))
    return 1;
  // Started after the allocation and stopped before the raysum check, so calcTime covers the scan
  // alone.
  ElapsedTimer timer;
  // A snapshot, because reports made before the scan may already have raised the count; only a
  // change during the scan matters.
  const int reportsBeforeScan = error_report_count();
  if (!program_step_allocates(scanWhat, [&] { scanner.scanAllViews(*proj, phm, trace, nullptr); }))
    return 1;
  proj->calcTime = timer.timerEnd();
  // What a scan reports is a ray it could not integrate, so the raysums it
  // has reported on are wrong: no file, and a failure.
  if (error_report_count() != reportsBeforeScan)
    return 1;

  // Each attenuation fits a float, but a raysum, a sum of lengths times
  // attenuations, may not.
  for (int v = 0; v < proj->nView; v++) {
    const DetArray& view = *proj->m_projData[v];
    for (int i = 0; i < view.nDet; i++) {
      // For example, a length of 2 through an attenuation of 3e38 gives 6e38, past the float limit
      // of about 3.4e38, and is stored as infinity. The first such value ends the run, and its
      // view and detector are reported counting from 0.
      if (!std::isfinite(view.detValues[i])) {
        error_report(ERR_SEVERE, "Raysum beyond the range of a float (%g) in view %d, detector %d",
                     static_cast<double>(FLT_MAX), v, i);
        return 1;
      }
    }
  }

  // Both the projections and their label get the same text, and both must be set before
  // projections_create writes the file.
  proj->remark = remark;
  proj->label.labelText = remark;
  // The writer reports its own failure; say it here when the reporter has
  // reached its limit and would stay silent.
  const bool written = proj->projections_create(outFileName);
  if (!written && !error_report_would_print(ERR_SEVERE))
    std::cerr << "Unable to write projection file " << outFileName << file_replace_reason() << "\n"
              << std::flush;

  // Printed even when the write failed; the exit code still follows written.
  if (verbose) {
    phm.print(std::cout);
    std::cout << "\n" << std::flush;
    std::ostringstream header;
    proj->headerPrint(header);
    std::cout << header.str() << "\n" << std::flush;
    std::cout << "  Remark: " << proj->remark << "\n" << std::flush;
    std::cout << "Run time: " << proj->calcTime << " seconds\n" << std::flush;
  }
  return written ? 0 : 1;
}

}  // namespace

// rayscan_main is passed as a callback, so the program's exit code is whatever program_entry
// returns.
int main(int argc, char* argv[]) { return program_entry(argc, argv, rayscan_main); }
