// Fuzz target: the phantom file parser, then what shapepaint and rayscan do
// with a phantom they have read: printing, outlines drawn on a device,
// rasterising into a small image and a small scan, with the sizes, geometry
// and trace level taken from the input's last bytes.

#include <cstddef>
#include <cstdint>
#include <sstream>

#include "FuzzInput.h"
#include "common/NullDevice.h"
#include "datafiles/ImageArrayFile.h"
#include "datafiles/Projections.h"
#include "graphics/SGP.h"
#include "phantom/Phantom.h"
#include "scanner/Scanner.h"
#include "support/NameTable.h"

namespace {

void run(const uint8_t* data, size_t size) {
  Phantom phantom;
  if (!phantom.createFromFile(fuzz_input_file(data, size)))
    return;

  const unsigned a = fuzz_tail_byte(data, size, 0);
  const unsigned b = fuzz_tail_byte(data, size, 1);

  std::ostringstream printed;
  phantom.print(printed);
  NullDevice device(320, 240);
  SGP sgp(device);
  phantom.draw(sgp);

  const int nx = 3 + static_cast<int>(a % 14);
  const int ny = 3 + static_cast<int>((a / 14) % 14);
  ImageArrayFile image(nx, ny, ImageArrayFile::DATA_TYPE_REAL);
  image.arrayDataClear();
  phantom.rasterize(image, 1 + static_cast<int>(b % 3), TRACE_NONE);

  const char* geometry = geometry_id_to_name(static_cast<int>((b / 3) % 3));
  const int nDet = 1 + static_cast<int>(a % 17);
  const int nView = 1 + static_cast<int>((a / 17) % 9);
  const int nRay = 1 + static_cast<int>((b / 9) % 2);
  // Long focal lengths take the path that casts each ray from its point
  // nearest the centre.
  const double longRatios[] = {2.0, 2.0, 1e3, 1e12};
  const double focalLengthRatio = (b & 0x40) ? longRatios[fuzz_tail_byte(data, size, 2) % 4] : 1.0;
  const int trace = (b & 0x80) ? static_cast<int>((a + b) % 6) : TRACE_NONE;
  Scanner scanner(phantom, geometry, nDet, nView, nRay, 3.141592653589793, focalLengthRatio, 1.0);
  if (scanner.failed)
    return;
  Projections proj(scanner);
  scanner.scanAllViews(proj, phantom, trace, trace >= TRACE_PHANTOM ? &sgp : nullptr);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_run_input(data, size, run);
  return 0;
}
