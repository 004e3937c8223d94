/*
 * Sets up a projection set and owns its table of per-view detector arrays. The counts come first:
 * setup stores nView and nDet, newProjData sizes the table from them, and the date is then
 * stamped. Release goes by m_allocatedViews instead, so the counts may change while a table
 * exists.
 */
#include "datafiles/Projections.h"

#include <ctime>

#include "support/ErrorReport.h"
#include "support/NameTable.h"

const char* const s_aszGeometryName[] = {"parallel", "equiangular", "equilinear"};
const char* const s_aszGeometryTitle[] = {"Parallel", "Equiangular", "Equilinear"};
const int s_iGeometryCount = sizeof(s_aszGeometryName) / sizeof(s_aszGeometryName[0]);

const char* geometry_id_to_name(int id) {
  return name_table_entry(s_aszGeometryName, s_iGeometryCount, id);
}

// A count of zero or less gets an empty array, and the values start out uninitialized.
DetArray::DetArray(int nDet)
    : detValues(new float[nDet > 0 ? nDet : 0]), nDet(nDet), viewAngle(0) {}

DetArray::~DetArray() { delete[] detValues; }

Projections::Projections()
    : headerSize(0),
      geometry(0),
      m_projData(nullptr),
      remark(),
      nDet(0),
      nView(0),
      calcTime(0),
      rotStart(0),
      rotInc(0),
      detStart(0),
      detInc(0),
      phmLen(0),
      focalLength(0),
      fieldOfView(0),
      year(0),
      month(0),
      day(0),
      hour(0),
      minute(0),
      second(0),
      filename(),
      label(),
      m_allocatedViews(0) {
  setup(0, 0);
}

Projections::~Projections() { freeProjData(); }

void Projections::setup(int nView, int nDet) {
  this->nDet = nDet;
  label.labelType = LABEL_HISTORY;
  this->nView = nView;
  newProjData();
  stampCurrentTime();
}

void Projections::stampCurrentTime() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  year = local.tm_year;
  month = local.tm_mon;
  day = local.tm_mday;
  hour = local.tm_hour;
  minute = local.tm_min;
  second = local.tm_sec;
}

void Projections::newProjData() {
  if (m_projData != nullptr) {
    error_report(ERR_WARNING, "m_projData != NULL [newProjData]");
    // The old table is released rather than lost.
    freeProjData();
  }
  // A negative count (only a damaged file has one) allows no data either.
  if (nView <= 0 || nDet <= 0)
    return;
  // The parentheses make every entry null, so freeProjData can also release a table that was
  // filled only in part.
  m_projData = new DetArray*[nView]();
  m_allocatedViews = nView;
  for (int32_t v = 0; v < nView; v++)
    m_projData[v] = new DetArray(nDet);
}

void Projections::freeProjData() {
  if (m_projData == nullptr)
    return;
  // With 10 views allocated and nView since changed to 4, counting by nView would leak six arrays.
  for (int32_t v = 0; v < m_allocatedViews; v++)
    delete m_projData[v];
  delete[] m_projData;
  m_projData = nullptr;
  m_allocatedViews = 0;
}
