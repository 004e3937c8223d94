#ifndef EXPORT_PNGWRITER_H
#define EXPORT_PNGWRITER_H

#include <iosfwd>

#include "export/ImageExport.h"

// The widest and highest picture the PNG writer takes: libpng's own limits,
// which its readers apply as well.
const int EXPORT_PNG_MAX_WIDTH = 1000000;
const int EXPORT_PNG_MAX_HEIGHT = 1000000;

// True when libpng writes a picture of width by height pixels.
bool export_png_size_fits(int width, int height);

// A greyscale PNG of bit depth 8 or 16 of the image windowed to [min, max],
// each pixel repeated xScale times across and yScale times down, image row
// ny - 1 at the top; 16-bit samples are stored high byte first. False when
// the size or depth is refused, libpng reports an error (it prints its own
// message) or the stream fails.
bool export_png_write(std::ostream& os, const ExportImage& image, int bitDepth,
                      int xScale, int yScale, double min, double max);

#endif
