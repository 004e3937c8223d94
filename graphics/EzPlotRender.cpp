#include "graphics/EzPlot.h"
#include "graphics/SGP.h"

void EzPlot::render(SGP*) {}
