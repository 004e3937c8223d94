#ifndef DATAFILES_IMAGELABEL_H
#define DATAFILES_IMAGELABEL_H

#include <cstdint>
#include <iosfwd>
#include <string>

// Label types of image and projection files.
enum {
  LABEL_HISTORY = 1,
  LABEL_NOTE = 2,
};

// One record of a data set's history: a text, the local date and time it
// was made and the seconds its computation took. The date is kept exactly as
// the C library's broken-down local time gives it (years since 1900, months
// from 0); only getDateString converts it to calendar numbers.
class ImageLabel {
 public:
  static constexpr uint16_t LABEL_HISTORY = ::LABEL_HISTORY;
  static constexpr uint16_t LABEL_NOTE = ::LABEL_NOTE;

  // Empty text, type 0, calculation time 0, stamped with the current time.
  ImageLabel();
  // Stamped with the current time.
  ImageLabel(int type, const std::string& text, double calcTime = 0.0);
  // Copies everything but the date-string cache, so a copy keeps the date of
  // its source.
  ImageLabel(const ImageLabel& other);
  ImageLabel& operator=(const ImageLabel& other);
  ~ImageLabel() = default;

  // Stores the six values as given (low 16 bits each), in the stored
  // convention: year since 1900, month 0-11.
  void setDateTime(int year, int month, int day, int hour, int minute, int second);
  void getDateTime(int& year, int& month, int& day, int& hour, int& minute, int& second) const;

  // " M/DD/YYYY hh:mm:ss" with the month padded by a blank; kept in dateString.
  const std::string& getDateString();

  // Writes the label in its type's form; every line is flushed.
  std::ostream& print(std::ostream& os);

  uint16_t labelType;
  uint16_t year;
  uint16_t month;
  uint16_t day;
  uint16_t hour;
  uint16_t minute;
  uint16_t second;
  std::string labelText;
  double calcTime;
  std::string dateString;

 private:
  void stampCurrentTime();
};

#endif
