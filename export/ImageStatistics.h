#ifndef EXPORT_IMAGESTATISTICS_H
#define EXPORT_IMAGESTATISTICS_H

#include <vector>

struct ExportImage;

// The six numbers that describe an image: minimum, maximum, mean, mode (the
// lower edge of the fullest of 1024 histogram bins), median and population
// standard deviation. The function takes its own copy of the values and
// reorders it. n is the count of values used (at most values.size()); with
// no values all six outputs are 0.
void vector_statistics(std::vector<double> values, int n, double& min, double& max,
                       double& mean, double& mode, double& median, double& stddev);

// The number of pixels of the image that are NaN or infinite. They take no
// part in the image's statistics, and the exporters draw them at the ends of
// the window.
long long export_nonfinite_count(const ExportImage& image);

#endif
