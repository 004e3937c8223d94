// scanstat: shows what a projection file holds: its header summary, a text
// dump of a range of views, or raw copies of its header or view records.

#include <getopt.h>

#include <iostream>
#include <sstream>
#include <string>

#include "datafiles/Projections.h"
#include "support/ErrorReport.h"
#include "support/ProgramEntry.h"

namespace {

// Numbering starts at 1 because getopt_long returns 0 for an entry whose flag pointer is set, and
// -1 at the end of the options. The values also stay clear of '?', which it returns for a bad
// option.
enum {
  O_BINARYHEADER = 1,
  O_BINARYVIEWS,
  O_STARTVIEW,
  O_ENDVIEW,
  O_DUMP,
  O_VERSION,
  O_HELP,
};

// The null third field makes getopt_long return the fourth field as its result, which the switch
// in scanstat_main then selects on. The all-zero entry ends the table and must stay last.
const struct option scanstat_options[] = {
    {"binaryheader", no_argument, nullptr, O_BINARYHEADER},
    {"binaryviews", no_argument, nullptr, O_BINARYVIEWS},
    {"startview", required_argument, nullptr, O_STARTVIEW},
    {"endview", required_argument, nullptr, O_ENDVIEW},
    {"dump", no_argument, nullptr, O_DUMP},
    {"version", no_argument, nullptr, O_VERSION},
    {"help", no_argument, nullptr, O_HELP},
    {nullptr, 0, nullptr, 0},
};

void scanstat_usage(const char* program) {
  std::cout << "usage: " << program_basename(program) << " proj-file [OPTIONS]\n";
  std::cout << "Display projection file information\n";
  std::cout << "\n";
  std::cout << "   --binaryheader  Dump binary header data\n";
  std::cout << "   --binaryviews   Dump binary view data\n";
  std::cout << "   --startview n   Beginning view number to display (default=0)\n";
  std::cout << "   --endview n     Ending view number to display (default=last view)\n";
  std::cout << "   --dump          Print all scan data ASCII format\n";
  std::cout << "   --version       Print version\n";
  std::cout << "   --help          Print this help message\n";
  std::cout.flush();
}

void print_version() {
  std::cout << program_version_text() << "\n";
  std::cout.flush();
}

// Parses the options first, then does one job and returns the exit status. The jobs have a fixed
// precedence: --binaryheader wins over --binaryviews, which wins over --dump, and with none of
// them the header summary is printed.
int scanstat_main(int argc, char* argv[]) {
  bool binaryHeader = false;
  bool binaryViews = false;
  bool dump = false;
  int startView = 0;
  // Stays -1 unless --endview is given and is handed on in that form, so the callee has to read it
  // as "up to the last view".
  int endView = -1;

  opterr = 1;
  while (true) {
    int c = getopt_long(argc, argv, "", scanstat_options, nullptr);
    if (c == -1)
      break;
    switch (c) {
      case O_BINARYHEADER:
        binaryHeader = true;
        break;
      case O_BINARYVIEWS:
        binaryViews = true;
        break;
      case O_STARTVIEW:
        // Bad text ends the run with status 1 instead of continuing with the default of 0.
        if (!option_to_int(optarg, startView)) {
          std::cerr << "Error setting --startview to " << optarg << "\n";
          std::cerr.flush();
          scanstat_usage(argv[0]);
          return 1;
        }
        break;
      case O_ENDVIEW:
        if (!option_to_int(optarg, endView)) {
          std::cerr << "Error setting --endview to " << optarg << "\n";
          std::cerr.flush();
          scanstat_usage(argv[0]);
          return 1;
        }
        break;
      case O_DUMP:
        dump = true;
        break;
      case O_VERSION:
        print_version();
        return 0;
      case O_HELP:
        scanstat_usage(argv[0]);
        return 0;
      // Reached for an unknown option or a missing argument. Since opterr is nonzero, getopt_long
      // has already printed what was wrong.
      default:
        scanstat_usage(argv[0]);
        return 1;
    }
  }

  // getopt_long moves operands behind the options, so "scanstat a.pj --dump" gives argc 3 and
  // optind 2, which leaves the one operand required here.
  if (argc - optind != 1) {
    scanstat_usage(argv[0]);
    return 1;
  }
  const std::string fileName = argv[optind];

  // The raw copies flush every write, so that a write that fails is seen by
  // the copy itself and not lost in the stream's buffer.
  if (binaryHeader) {
    std::cout << std::unitbuf;
    Projections::dumpRawHeader(fileName, std::cout);
    std::cout.flush();
  } else if (binaryViews) {
    std::cout << std::unitbuf;
    Projections::dumpRawViews(fileName, std::cout, startView, endView);
    std::cout.flush();
  } else {
    // Just this branch loads the file into an object; the raw copies above work from the file
    // name.
    Projections proj;
    if (!proj.readFile(fileName)) {
      error_report(ERR_SEVERE, "Can not open projection file %s", fileName.c_str());
      return 1;
    }
    if (dump) {
      // The view range matters here and for the raw view copy; the header summary ignores it.
      proj.dumpViewRange(startView, endView);
    } else {
      std::ostringstream header;
      proj.headerPrint(header);
      std::cout << header.str();
      std::cout.flush();
    }
  }
  return 0;
}

}  // namespace

int main(int argc, char* argv[]) { return program_entry(argc, argv, scanstat_main); }
