/*
 * Small numeric, text and console helpers that keep no state between calls.
 */
#include "support/Utilities.h"

#include <cstdio>
#include <cstring>

double simpson_integral(double xmin, double xmax, const double* samples, int n) {
  if (n < 2)
    return 0;
  if (n == 2)
    return (samples[1] + samples[0]) * (xmax - xmin) * 0.5;

  double h = (xmax - xmin) / (n - 1);
  // Each pair of intervals takes Simpson's rule; an even n leaves one interval for the trapezoid
  // rule. With n = 6, two pairs cover samples 0 to 4 and the trapezoid 4 to 5.
  int pairs = (n - 1) / 2;
  double c = h * (1.0 / 3.0);
  double sum = 0;
  for (int k = 0; k < pairs; k++)
    sum += (4 * samples[2 * k + 1] + samples[2 * k] + samples[2 * k + 2]) * c;
  if (n % 2 == 0)
    sum += (samples[n - 1] + samples[n - 2]) * h * 0.5;
  return sum;
}

const char* skip_chars_in_set(const char* text, const char* set) {
  while (*text != '\0' && strchr(set, *text) != nullptr)
    ++text;
  return text;
}

void console_write(const char* text) { fputs(text, stdout); }

void console_tone(double /*frequency*/, double /*duration*/) { fputc(7, stdout); }
