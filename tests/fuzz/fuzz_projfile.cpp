// Fuzz target: the projection file reader, then what scanstat, sinoview and
// tomobuild do with a file they have read: the header summary, the view
// dumps, the raw header and view copies, and a small reconstruction whose
// options are taken from the input's last bytes.

#include <cstddef>
#include <cstdint>
#include <sstream>
#include <stdexcept>

#include "FuzzInput.h"
#include "datafiles/ImageArrayFile.h"
#include "datafiles/Projections.h"
#include "recon/Backprojector.h"
#include "recon/ProcessSignal.h"
#include "recon/ReconstructionDriver.h"
#include "recon/SignalFilter.h"
#include "support/NameTable.h"

namespace {

// Reconstructions of more detector values, or of views longer than this
// (the filter's length follows the detector count even without views), are
// skipped, so that one input stays fast.
const long long kMaxReconValues = 1 << 14;
const int kMaxReconDetectors = 1 << 10;

// One entry of a keyword table, by a choice byte.
const char* pick(const char* (*idToName)(int), int count, unsigned choice) {
  return idToName(static_cast<int>(choice % static_cast<unsigned>(count)));
}

void reconstruct(const Projections& proj, const uint8_t* data, size_t size) {
  const unsigned a = fuzz_tail_byte(data, size, 0);
  const unsigned b = fuzz_tail_byte(data, size, 1);
  const unsigned c = fuzz_tail_byte(data, size, 2);
  const int nx = 4 + static_cast<int>(c % 13);
  const int ny = 4 + static_cast<int>((c / 13) % 13);
  ImageArrayFile image(nx, ny, ImageArrayFile::DATA_TYPE_REAL);
  image.arrayDataClear();
  const int zeropad = static_cast<int>(b % 3);
  const int interpFactor = 1 + static_cast<int>((b / 3) % 3);
  const double filterParam = (b & 0x80) ? 0.5 : -1.0;
  ReconstructionDriver driver(
      proj, image, pick(filter_id_to_name, s_iFilterCount, a), filterParam,
      pick(filter_method_id_to_name, s_iFilterMethodCount, a / 10), zeropad,
      pick(filter_generation_id_to_name, s_iFilterGenerationCount, b / 9),
      pick(interp_id_to_name, s_iInterpCount, c / 169), interpFactor,
      pick(backproj_id_to_name, s_iBackprojCount, a / 60 + b), TRACE_NONE);
  if (!driver.failed)
    driver.reconstructAllViews();
}

void run(const uint8_t* data, size_t size) {
  const std::string& fileName = fuzz_input_file(data, size);
  const int startView = static_cast<int>(fuzz_tail_byte(data, size, 3) % 4);
  const int endView = static_cast<int>(fuzz_tail_byte(data, size, 4) % 8) - 1;

  std::ostringstream raw;
  Projections::dumpRawHeader(fileName, raw);
  Projections::dumpRawViews(fileName, raw, startView, endView);

  Projections proj;
  if (!proj.readFile(fileName))
    return;
  std::ostringstream header;
  proj.headerPrint(header);
  proj.dumpViewRange(startView, endView);
  proj.dumpViews();
  if (proj.nDet <= kMaxReconDetectors &&
      static_cast<long long>(proj.nView) * proj.nDet <= kMaxReconValues)
    reconstruct(proj, data, size);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_begin_input();
  try {
    run(data, size);
  } catch (const std::runtime_error&) {
    // A fatal report: the program prints it and exits 1.
  }
  return 0;
}
