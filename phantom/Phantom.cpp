#include "phantom/Phantom.h"

#include <ostream>

#include "support/NameTable.h"

const char* const s_aszPhantomName[] = {"herman", "herman-b", "shepp-logan", "shepp-logan-b", "unitpulse"};
const char* const s_aszPhantomTitle[] = {"Herman Head", "Herman Head (Bordered)", "Shepp-Logan",
                                         "Shepp-Logan (Bordered)", "Unit Pulse"};
const int s_iPhantomCount = sizeof(s_aszPhantomName) / sizeof(s_aszPhantomName[0]);

int phantom_name_to_id(const char* name) { return name_table_find(s_aszPhantomName, s_iPhantomCount, name); }

Phantom::Phantom()
    : contentKind(PHANTOM_CONTENT_ORDINARY), elementCount(0), xmin(1e30), xmax(-1e30), ymin(1e30),
      ymax(-1e30), diameter(0), id(PHM_INVALID), failed(false) {}

Phantom::~Phantom() = default;

bool Phantom::createFromStandard(const std::string&) { return false; }
bool Phantom::createFromStandardId(int) { return false; }
bool Phantom::createFromFile(const std::string&) { return false; }
void Phantom::addElement(const std::string&, double, double, double, double, double, double) {}
void Phantom::buildHerman() {}
void Phantom::buildHermanBordered() {}
void Phantom::buildSheppLogan() {}
void Phantom::buildSheppLoganBordered() {}
void Phantom::print(std::ostream&) const {}
void Phantom::draw(SGP&) const {}
void Phantom::draw(SGP*) const {}
