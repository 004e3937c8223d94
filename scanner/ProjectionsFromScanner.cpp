// Projection data laid out for a scanner: views allocated for its counts and
// the scan parameters copied from its geometry.

#include "datafiles/Projections.h"
#include "scanner/Scanner.h"

Projections::Projections(const Scanner& scanner)
    : headerSize(0), geometry(0), m_projData(nullptr), nDet(0), nView(0), calcTime(0),
      rotStart(0), rotInc(0), detStart(0), detInc(0), phmLen(0), focalLength(0), fieldOfView(0),
      year(0), month(0), day(0), hour(0), minute(0), second(0) {
  initFromScanner(scanner);
}

void Projections::initFromScanner(const Scanner& scanner) {
  label.labelType = LABEL_HISTORY;
  freeProjData();
  setup(scanner.nView, scanner.nDet);
  phmLen = scanner.phmLen;
  rotInc = scanner.rotInc;
  detInc = scanner.detInc;
  geometry = scanner.geometry;
  focalLength = scanner.focalLength;
  fieldOfView = scanner.fieldOfView;
  rotStart = 0.0;
  // The outer edge of the first detector: the rays of detector i are cast
  // about detStart + (i + 0.5) * detInc.
  detStart = -0.5 * scanner.detLen;
}
