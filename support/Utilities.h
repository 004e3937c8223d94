#ifndef SUPPORT_UTILITIES_H
#define SUPPORT_UTILITIES_H

// Simpson's rule over n samples taken at equal spacing from xmin to xmax
// inclusive; an even n ends with one trapezoid.
double simpson_integral(double xmin, double xmax, const double* samples, int n);

// The first character of text that does not occur in set.
const char* skip_chars_in_set(const char* text, const char* set);

// Writes text to standard output as it is.
void console_write(const char* text);

// Sounds the terminal bell; frequency and duration are not used.
void console_tone(double frequency, double duration);

#endif
