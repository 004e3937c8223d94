/*
 * Fills, copies and prints a history label whose date is held as raw local-time numbers. Both
 * constructors go through stampCurrentTime and setDateTime, so a new label carries the moment it
 * was made until setDateTime replaces it. The calendar form appears only as text, built by
 * getDateString, which print calls for its last line.
 */
#include "datafiles/ImageLabel.h"

#include <cstdio>
#include <ctime>
#include <ostream>

ImageLabel::ImageLabel() : labelType(0), labelText(), calcTime(0.0), dateString() {
  stampCurrentTime();
}

ImageLabel::ImageLabel(int type, const std::string& text, double calcTime)
    : labelType(0), labelText(), calcTime(0.0), dateString() {
  // The initializer list leaves the six date fields unset; this call gives them their first
  // values.
  stampCurrentTime();
  labelType = static_cast<uint16_t>(type);
  labelText = text;
  this->calcTime = calcTime;
}

// The date text is left empty because getDateString rebuilds it from the copied fields on each
// call.
ImageLabel::ImageLabel(const ImageLabel& other)
    : labelType(other.labelType),
      year(other.year),
      month(other.month),
      day(other.day),
      hour(other.hour),
      minute(other.minute),
      second(other.second),
      labelText(other.labelText),
      calcTime(other.calcTime),
      dateString() {}

ImageLabel& ImageLabel::operator=(const ImageLabel& other) {
  if (this != &other) {
    labelType = other.labelType;
    year = other.year;
    month = other.month;
    day = other.day;
    hour = other.hour;
    minute = other.minute;
    second = other.second;
    labelText = other.labelText;
    calcTime = other.calcTime;
    dateString.clear();
  }
  return *this;
}

void ImageLabel::stampCurrentTime() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  // Year and month go in unconverted, since getDateString adds the 1900 and the 1 itself.
  setDateTime(local.tm_year, local.tm_mon, local.tm_mday, local.tm_hour, local.tm_min,
              local.tm_sec);
}

void ImageLabel::setDateTime(int year, int month, int day, int hour, int minute, int second) {
  this->year = static_cast<uint16_t>(year);
  this->month = static_cast<uint16_t>(month);
  this->day = static_cast<uint16_t>(day);
  this->hour = static_cast<uint16_t>(hour);
  this->minute = static_cast<uint16_t>(minute);
  this->second = static_cast<uint16_t>(second);
}

void ImageLabel::getDateTime(int& year, int& month, int& day, int& hour, int& minute,
                             int& second) const {
  year = this->year;
  month = this->month;
  day = this->day;
  hour = this->hour;
  minute = this->minute;
  second = this->second;
}

// Year 124, month 0, day 5 at 9:03:07 gives " 1/05/2024 09:03:07". The reference is to the member,
// so the next call changes the text it shows.
const std::string& ImageLabel::getDateString() {
  char buffer[128];
  std::snprintf(buffer, sizeof(buffer), "%2d/%02d/%4d %02d:%02d:%02d", month + 1, day,
                year + 1900, hour, minute, second);
  dateString = buffer;
  return dateString;
}

std::ostream& ImageLabel::print(std::ostream& os) {
  if (labelType == LABEL_HISTORY) {
    os << "History: " << std::endl;
    os << "  " << labelText << std::endl;
    os << "  calc time = " << calcTime << " secs" << std::endl;
  } else if (labelType == LABEL_NOTE) {
    os << "Note: " << labelText << std::endl;
  } else {
    os << "Unknown (" << static_cast<unsigned>(labelType) << "): " << labelText << std::endl;
  }
  // getDateString writes its cache, which is why print cannot be const.
  os << "  Timestamp = " << getDateString() << std::endl;
  return os;
}
