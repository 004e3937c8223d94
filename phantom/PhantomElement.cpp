#include "phantom/PhantomElement.h"

#include "support/NameTable.h"

const char* const s_aszPhantomElementName[] = {"rectangle", "triangle", "ellipse", "sector", "segment"};
const int s_iPhantomElementCount = sizeof(s_aszPhantomElementName) / sizeof(s_aszPhantomElementName[0]);

int pelem_type_from_name(const char* name) {
  int i = name_table_find(s_aszPhantomElementName, s_iPhantomElementCount, name);
  return i < 0 ? PELEM_INVALID : i + 1;
}

PhantomElement::PhantomElement(const char* typeName, double cx_, double cy_, double sx_, double sy_,
                               double rotDegrees, double atten_)
    : type(pelem_type_from_name(typeName)), cx(cx_), cy(cy_), sx(sx_), sy(sy_), atten(atten_),
      rot(rotDegrees * 0.017453292519943295), nPoints(0), xmin(1e30), xmax(-1e30), ymin(1e30),
      ymax(-1e30), diameter(0), phantomToObject(), objectToPhantom(), clipBox() {}

void PhantomElement::buildTransforms() {}
void PhantomElement::makeVectorOutline() {}
void PhantomElement::ellipseOutline() {}
bool PhantomElement::pelem_is_point_inside(double, double, int) const { return false; }
bool PhantomElement::pelem_clip_line(double&, double&, double&, double&) const { return false; }
bool PhantomElement::clipRayWorld(double&, double&, double&, double&) const { return false; }
void calc_arc(double[], double[], int, double, double, double, double, double) {}
int arc_point_count(double) { return 1; }
