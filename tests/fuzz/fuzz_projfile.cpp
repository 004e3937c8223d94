// Fuzz target: the projection file reader, then what scanstat, sinoview and
// tomobuild do with a file they have read: the header summary, the view
// dumps, the raw header and view copies, and a small reconstruction whose
// options are taken from the input's last bytes; and projections that were
// read, written again and read back must be the same projections.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <sstream>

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

bool same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof(double)) == 0; }

// Writes the projections to a scratch file and reads them back: the header
// values, the remark and every view must come back as they were.
void check_round_trip(Projections& proj) {
  const std::string& name = fuzz_output_file();
  if (!proj.projections_create(name))
    return;
  Projections back;
  if (!back.readFile(name))
    fuzz_fail("a projection file that was written cannot be read back");
  if (back.nDet != proj.nDet || back.nView != proj.nView || back.geometry != proj.geometry ||
      back.remark != proj.remark || !same_bits(back.calcTime, proj.calcTime) ||
      !same_bits(back.rotStart, proj.rotStart) || !same_bits(back.rotInc, proj.rotInc) ||
      !same_bits(back.detStart, proj.detStart) || !same_bits(back.detInc, proj.detInc) ||
      !same_bits(back.phmLen, proj.phmLen) || !same_bits(back.focalLength, proj.focalLength) ||
      !same_bits(back.fieldOfView, proj.fieldOfView) || back.year != proj.year ||
      back.month != proj.month || back.day != proj.day || back.hour != proj.hour ||
      back.minute != proj.minute || back.second != proj.second)
    fuzz_fail("a projection file read back has another header");
  // Projections without detectors or views have no view table.
  if ((proj.m_projData == nullptr) != (back.m_projData == nullptr))
    fuzz_fail("a projection file read back has another view table");
  for (int v = 0; proj.m_projData != nullptr && v < proj.nView; v++) {
    const DetArray& a = *proj.m_projData[v];
    const DetArray& b = *back.m_projData[v];
    if (a.nDet != b.nDet || !same_bits(a.viewAngle, b.viewAngle) ||
        std::memcmp(a.detValues, b.detValues, sizeof(float) * static_cast<size_t>(a.nDet)) != 0)
      fuzz_fail("a projection file read back has another view");
  }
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
  check_round_trip(proj);
  if (proj.nDet <= kMaxReconDetectors &&
      static_cast<long long>(proj.nView) * proj.nDet <= kMaxReconValues)
    reconstruct(proj, data, size);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_run_input(data, size, run);
  return 0;
}
