#include "export/ImageExport.h"

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "datafiles/ImageArrayFile.h"
#include "export/PngWriter.h"

namespace {

const int kPgmMaxLevel = 255;

// Fills line with the grey levels of image row iy, each repeated xScale times.
void export_fill_line(const ExportImage& image, int iy, int xScale, double min, double max,
                      unsigned char* line) {
  unsigned char* out = line;
  for (int ix = 0; ix < image.nx; ix++) {
    unsigned char level =
        static_cast<unsigned char>(export_window_level(image.columns[ix][iy], min, max, kPgmMaxLevel));
    for (int k = 0; k < xScale; k++)
      *out++ = level;
  }
}

// Writes the header lines shared by both PGM forms.
void export_pgm_header(std::ostream& os, const char* magic, int width, int height) {
  char header[64];
  snprintf(header, sizeof header, "%s\n%d %d\n255\n", magic, width, height);
  os << header;
}

}  // namespace

bool export_scaled_size(int nx, int ny, int xScale, int yScale, int& width, int& height) {
  if (nx < 0 || ny < 0 || xScale < 1 || yScale < 1)
    return false;
  long long w = static_cast<long long>(nx) * xScale;
  long long h = static_cast<long long>(ny) * yScale;
  if (w > INT_MAX || h > INT_MAX)
    return false;
  width = static_cast<int>(w);
  height = static_cast<int>(h);
  return true;
}

bool export_pgm_write(std::ostream& os, const ExportImage& image, int xScale, int yScale,
                      double min, double max) {
  int width, height;
  if (!export_scaled_size(image.nx, image.ny, xScale, yScale, width, height))
    return false;
  export_pgm_header(os, "P5", width, height);
  // A picture without rows needs no line, however wide it is declared.
  std::vector<unsigned char> line(height > 0 ? width : 0);
  const char* bytes = reinterpret_cast<const char*>(line.data());
  for (int iy = image.ny - 1; iy >= 0 && os; iy--) {
    export_fill_line(image, iy, xScale, min, max, line.data());
    for (int r = 0; r < yScale; r++)
      os.write(bytes, width);
  }
  return static_cast<bool>(os);
}

bool export_pgm_write_ascii(std::ostream& os, const ExportImage& image, int xScale, int yScale,
                            double min, double max) {
  int width, height;
  if (!export_scaled_size(image.nx, image.ny, xScale, yScale, width, height))
    return false;
  export_pgm_header(os, "P2", width, height);

  // Each level's text with its trailing blank, built once.
  std::string levelText[kPgmMaxLevel + 1];
  for (int level = 0; level <= kPgmMaxLevel; level++)
    levelText[level] = std::to_string(level) + " ";

  std::vector<unsigned char> line(height > 0 ? width : 0);
  std::string text;
  for (int iy = image.ny - 1; iy >= 0 && os; iy--) {
    export_fill_line(image, iy, xScale, min, max, line.data());
    text.clear();
    for (unsigned char level : line)
      text += levelText[level];
    text += '\n';
    for (int r = 0; r < yScale; r++)
      os.write(text.data(), static_cast<std::streamsize>(text.size()));
  }
  return static_cast<bool>(os);
}

namespace {

// Writes straight into an existing file that is not a regular file (a device
// or a pipe): there is no partial file to avoid there, and such a name must
// never be replaced by a regular file.
bool export_file_direct(const char* fileName, const std::function<bool(std::ostream&)>& writer) {
  std::ofstream os(fileName, std::ios::binary | std::ios::trunc);
  if (!os.is_open())
    return false;
  bool ok = writer(os);
  os.close();
  return ok && !os.fail();
}

}  // namespace

bool export_file_replace(const char* fileName, const std::function<bool(std::ostream&)>& writer) {
  if (fileName == nullptr || *fileName == '\0')
    return false;

  // An existing name is resolved, so that a symbolic link keeps pointing at
  // the file it names, and the new file takes over the old one's permissions.
  std::string target = fileName;
  bool exists = false;
  struct stat info;
  if (stat(fileName, &info) == 0) {
    if (S_ISDIR(info.st_mode))
      return false;
    if (!S_ISREG(info.st_mode))
      return export_file_direct(fileName, writer);
    if (access(fileName, W_OK) != 0)
      return false;
    char* resolved = realpath(fileName, nullptr);
    if (resolved == nullptr)
      return false;
    target = resolved;
    free(resolved);
    exists = true;
  }

  // The temporary name only extends the output name, so it lies in the same
  // folder and the final rename cannot cross file systems.
  std::string tempName = target + ".XXXXXX";
  std::vector<char> nameBuffer(tempName.begin(), tempName.end());
  nameBuffer.push_back('\0');
  int fd = mkstemp(nameBuffer.data());
  if (fd < 0)
    return false;
  tempName = nameBuffer.data();
  // mkstemp creates the file for its owner only; give it the permissions of
  // the file it replaces, or those an ordinary new file would get.
  mode_t mode;
  if (exists) {
    mode = info.st_mode & 07777;
  } else {
    mode_t mask = umask(0);
    umask(mask);
    mode = 0666 & ~mask;
  }
  bool ok = fchmod(fd, mode) == 0;
  ok = close(fd) == 0 && ok;

  if (ok) {
    std::ofstream os(tempName, std::ios::binary | std::ios::trunc);
    ok = os.is_open() && writer(os);
    if (os.is_open()) {
      os.close();
      ok = ok && !os.fail();
    }
  }
  if (ok)
    ok = rename(tempName.c_str(), target.c_str()) == 0;
  if (!ok)
    unlink(tempName.c_str());
  return ok;
}

bool export_image_view(const ImageArrayFile& image, ExportImage& view) {
  if (image.arrayData == nullptr || image.pixelFormat != PIXEL_FLOAT32 || image.pixelSize != 4 ||
      image.nx < 0 || image.ny < 0)
    return false;
  view = ExportImage{image.arrayData, image.nx, image.ny};
  return true;
}

bool ImageArrayFile::exportPgm(const char* fileName, int xScale, int yScale, double min,
                               double max) const {
  ExportImage view;
  if (!export_image_view(*this, view))
    return false;
  return export_file_replace(fileName, [&](std::ostream& os) {
    return export_pgm_write(os, view, xScale, yScale, min, max);
  });
}

bool ImageArrayFile::exportPgmAscii(const char* fileName, int xScale, int yScale, double min,
                                    double max) const {
  ExportImage view;
  if (!export_image_view(*this, view))
    return false;
  return export_file_replace(fileName, [&](std::ostream& os) {
    return export_pgm_write_ascii(os, view, xScale, yScale, min, max);
  });
}

bool ImageArrayFile::exportPng(const char* fileName, int bitDepth, int xScale, int yScale,
                               double min, double max) const {
  ExportImage view;
  if (!export_image_view(*this, view))
    return false;
  return export_file_replace(fileName, [&](std::ostream& os) {
    return export_png_write(os, view, bitDepth, xScale, yScale, min, max);
  });
}
