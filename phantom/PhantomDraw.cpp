#include "graphics/SGP.h"
#include "phantom/Phantom.h"

void Phantom::draw(SGP& sgp) const {
  for (const auto& e : elements) {
    // An element without outline (unknown type) has nothing to draw.
    if (e->nPoints >= 2)
      sgp.polylineAbs(e->outlineX.data(), e->outlineY.data(), e->nPoints);
  }
}

void Phantom::draw(SGP* sgp) const {
  if (sgp != nullptr)
    draw(*sgp);
}
