#include "datafiles/Projections.h"

#include "support/NameTable.h"

const char* const s_aszGeometryName[] = {"parallel", "equiangular", "equilinear"};
const char* const s_aszGeometryTitle[] = {"Parallel", "Equiangular", "Equilinear"};
const int s_iGeometryCount = sizeof(s_aszGeometryName) / sizeof(s_aszGeometryName[0]);

const char* geometry_id_to_name(int id) {
  return name_table_entry(s_aszGeometryName, s_iGeometryCount, id);
}

DetArray::DetArray(int nDet) : detValues(new float[nDet > 0 ? nDet : 0]), nDet(nDet), viewAngle(0) {}

DetArray::~DetArray() { delete[] detValues; }

Projections::Projections()
    : headerSize(0), geometry(0), m_projData(nullptr), nDet(0), nView(0), calcTime(0),
      rotStart(0), rotInc(0), detStart(0), detInc(0), phmLen(0), focalLength(0),
      fieldOfView(0) {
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

void Projections::newProjData() {}
void Projections::freeProjData() {}
void Projections::stampCurrentTime() {}
int64_t Projections::recordOffset(int, int) const { return 0; }
bool Projections::projections_create(const char*) { return false; }
bool Projections::headerWrite(frnetorderstream&) { return false; }
bool Projections::detarrayWrite(frnetorderstream&, const DetArray&, int) { return false; }
bool Projections::readFile(const char*) { return false; }
bool Projections::read_projections_header(frnetorderstream&) { return false; }
bool Projections::detarrayRead(frnetorderstream&, DetArray&, int) { return false; }
