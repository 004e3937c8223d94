#include <ostream>

#include "datafiles/Projections.h"

std::ostream& Projections::headerPrint(std::ostream& os) const { return os; }
void Projections::dumpViewRange(int, int) const {}
void Projections::dumpViews() const {}
bool Projections::dumpRawHeader(const char*, std::ostream&) { return false; }
bool Projections::dumpRawViews(const char*, std::ostream&, int, int) { return false; }
