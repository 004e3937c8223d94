// Fuzz target: the plot engine's command reader. Each line of the input is
// one RIRED command string, read through the command-language reader as the
// reconstruction trace plots send theirs; then the plot, with curves whose
// number and shape come from the input's last bytes, is rendered on a device
// that draws nothing, and the commands run and the plot is rendered again.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "FuzzInput.h"
#include "common/NullDevice.h"
#include "graphics/EzPlot.h"
#include "graphics/SGP.h"

namespace {

// The ordinate of point i of n for one of the curve shapes.
double curve_value(unsigned shape, int i, int n) {
  const double t = n > 1 ? static_cast<double>(i) / (n - 1) : 0.0;
  switch (shape % 6) {
    case 0: return t;
    case 1: return 3.5;
    case 2: return std::sin(6.283185307179586 * t);
    case 3: return 1e300 * (t - 0.5);
    case 4: return 1e-300 * t;
    default: return -1000.0 * t * t;
  }
}

void add_curves(EzPlot& plot, unsigned a, unsigned b) {
  const int count = 1 + static_cast<int>(a % 3);
  for (int k = 0; k < count; k++) {
    const int n = 1 + static_cast<int>(((a >> 2) + 7 * k) % 40);
    std::vector<double> x(n), y(n);
    for (int i = 0; i < n; i++) {
      x[i] = (b & 1) ? i : curve_value(b >> 1, i, n);
      y[i] = curve_value((b >> 4) + k, i, n);
    }
    plot.appendCurve(x.data(), y.data(), n);
  }
}

void run_commands(EzPlot& plot, const std::string& input) {
  size_t start = 0;
  while (start < input.size()) {
    size_t end = input.find('\n', start);
    if (end == std::string::npos)
      end = input.size();
    // A command string stops at its first NUL, as a C string does.
    plot.runCommand(input.substr(start, end - start).c_str());
    start = end + 1;
  }
}

void run(const uint8_t* data, size_t size) {
  EzPlot plot;
  const std::string input(reinterpret_cast<const char*>(data), size);
  run_commands(plot, input);
  add_curves(plot, fuzz_tail_byte(data, size, 0), fuzz_tail_byte(data, size, 1));
  NullDevice device(400, 300);
  SGP sgp(device);
  plot.render(&sgp);
  // Once more on the plot as it stands, now with a context to replot on.
  run_commands(plot, input);
  plot.render(&sgp);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_run_input(data, size, run);
  return 0;
}
