#ifndef DATAFILES_PROJECTIONS_H
#define DATAFILES_PROJECTIONS_H

#include <cstdint>
#include <iosfwd>
#include <string>

#include "datafiles/ImageLabel.h"

class frnetorderstream;
class Scanner;

// Scan geometries; the id is the position in the keyword table and is the
// value stored in projection files.
enum {
  GEOMETRY_INVALID = -1,
  GEOMETRY_PARALLEL = 0,
  GEOMETRY_EQUIANGULAR = 1,
  GEOMETRY_EQUILINEAR = 2,
};

extern const char* const s_aszGeometryName[];
extern const char* const s_aszGeometryTitle[];
extern const int s_iGeometryCount;

// The keyword of a geometry id, "" for an unknown id.
const char* geometry_id_to_name(int id);

// The detector values of one view.
class DetArray {
 public:
  explicit DetArray(int nDet);
  ~DetArray();
  DetArray(const DetArray&) = delete;
  DetArray& operator=(const DetArray&) = delete;

  float* detValues;
  int32_t nDet;
  double viewAngle;
};

// The projection data of one scan: one DetArray per view and the scan's
// parameters, remark and date. The date fields hold the raw broken-down local
// time (years since 1900, months from 0).
class Projections {
 public:
  static constexpr int SIGNATURE = 0x504A;
  // Size of the fixed part of the file header, before the remark.
  static constexpr int FIXED_HEADER_SIZE = 94;

  Projections();
  // Built from a scanner's geometry (defined with the scanner).
  explicit Projections(const Scanner& scanner);
  ~Projections();
  Projections(const Projections&) = delete;
  Projections& operator=(const Projections&) = delete;

  void initFromScanner(const Scanner& scanner);
  void setup(int nView, int nDet);
  void newProjData();
  void freeProjData();

  // The projection file: a 94-byte header plus the remark, then one record
  // per view (angle, count, values), all little-endian. projections_create
  // replaces an older file only once the new one is complete (file_replace).
  bool projections_create(const char* fileName);
  bool projections_create(const std::string& fileName) {
    return projections_create(fileName.c_str());
  }
  bool headerWrite(frnetorderstream& fs);
  bool detarrayWrite(frnetorderstream& fs, const DetArray& arr, int view);
  bool readFile(const char* fileName);
  bool readFile(const std::string& fileName) { return readFile(fileName.c_str()); }
  bool read_projections_header(frnetorderstream& fs);
  bool detarrayRead(frnetorderstream& fs, DetArray& arr, int view);

  // Printing and dumps.
  std::ostream& headerPrint(std::ostream& os) const;
  void dumpViewRange(int startView, int endView) const;
  void dumpViews() const;
  static bool dumpRawHeader(const char* fileName, std::ostream& os);
  static bool dumpRawHeader(const std::string& fileName, std::ostream& os) {
    return dumpRawHeader(fileName.c_str(), os);
  }
  static bool dumpRawViews(const char* fileName, std::ostream& os, int startView, int endView);
  static bool dumpRawViews(const std::string& fileName, std::ostream& os, int startView,
                           int endView) {
    return dumpRawViews(fileName.c_str(), os, startView, endView);
  }

  int32_t headerSize;
  int32_t geometry;
  DetArray** m_projData;
  std::string remark;
  int32_t nDet;
  int32_t nView;
  double calcTime;
  double rotStart;
  double rotInc;
  double detStart;
  double detInc;
  double phmLen;
  double focalLength;
  double fieldOfView;
  int32_t year;
  int32_t month;
  int32_t day;
  int32_t hour;
  int32_t minute;
  int32_t second;
  std::string filename;
  ImageLabel label;

 private:
  void stampCurrentTime();
  // Byte offset of view record v for views of nDet values.
  int64_t recordOffset(int view, int nDetOfView) const;
  // Entries of m_projData, kept apart from nView so that the table is
  // released whole after a header read has replaced the counts.
  int32_t m_allocatedViews = 0;
};

#endif
