/*
 * Fills a phantom with elements, either from built-in tables of numbers or from a text file. All
 * paths end in addElement, which stores the element and widens the phantom's limits and diameter.
 * A standard phantom is found by name, turned into an id and built by the matching method. A file
 * is read and checked completely before its first element is added. Failures set failed and
 * failText and return false; createFromFile also reports them through error_report.
 */
#include "phantom/Phantom.h"

#include <cctype>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ostream>

#include "support/ErrorReport.h"
#include "support/NameTable.h"

const char* const s_aszPhantomName[] = {"herman", "herman-b", "shepp-logan", "shepp-logan-b", "unitpulse"};
// Titles match the names above by position, while the count below comes from the names alone, so a
// new phantom needs an entry at the same place in both tables.
const char* const s_aszPhantomTitle[] = {"Herman Head", "Herman Head (Bordered)", "Shepp-Logan",
                                         "Shepp-Logan (Bordered)", "Unit Pulse"};
const int s_iPhantomCount = sizeof(s_aszPhantomName) / sizeof(s_aszPhantomName[0]);

int phantom_name_to_id(const char* name) { return name_table_find(s_aszPhantomName, s_iPhantomCount, name); }

Phantom::Phantom()
    : contentKind(PHANTOM_CONTENT_ORDINARY), elementCount(0), xmin(1e30), xmax(-1e30), ymin(1e30),
      ymax(-1e30), diameter(0), id(PHM_INVALID), failed(false) {}

Phantom::~Phantom() = default;

void Phantom::addElement(const std::string& typeName, double cx, double cy, double sx, double sy,
                         double rotDegrees, double atten) {
  // New elements go to the front, so going through the list meets the last one added first.
  elements.insert(elements.begin(),
                  std::make_unique<PhantomElement>(typeName.c_str(), cx, cy, sx, sy, rotDegrees, atten));
  const PhantomElement& e = *elements.front();
  if (e.xmin < xmin)
    xmin = e.xmin;
  if (e.xmax > xmax)
    xmax = e.xmax;
  if (e.ymin < ymin)
    ymin = e.ymin;
  if (e.ymax > ymax)
    ymax = e.ymax;
  // This is the largest diameter of a single element, not the extent of all elements together.
  if (e.diameter > diameter)
    diameter = e.diameter;
  elementCount++;
}

bool Phantom::createFromStandard(const std::string& keyword) {
  int phmId = phantom_name_to_id(keyword.c_str());
  // An unknown name leaves the phantom's own name and elements unchanged.
  if (phmId == PHM_INVALID) {
    failed = true;
    failText = "Invalid phantom name " + keyword;
    return false;
  }
  name = keyword;
  createFromStandardId(phmId);
  return true;
}

// Elements are added to those already present, so start from a new phantom to get the standard one
// alone. The id is stored only after a known phantom was built.
bool Phantom::createFromStandardId(int phantomId) {
  switch (phantomId) {
    case PHM_HERMAN:
      buildHerman();
      break;
    case PHM_HERMAN_BORDERED:
      buildHermanBordered();
      break;
    case PHM_SHEPP_LOGAN:
      buildSheppLogan();
      break;
    case PHM_SHEPP_LOGAN_BORDERED:
      buildSheppLoganBordered();
      break;
    case PHM_UNITPULSE:
      contentKind = PHANTOM_CONTENT_UNITPULSE;
      // With zero attenuation this rectangle adds no density, but addElement still counts it in
      // the limits and diameter, around the small ellipse that carries the pulse.
      addElement("rectangle", 0., 0., 100., 100., 0., 0.);
      addElement("ellipse", 0., 0., 1., 1., 0., 1.);
      break;
    default:
      failed = true;
      failText = "Illegal phantom id " + std::to_string(phantomId);
      return false;
  }
  id = phantomId;
  return true;
}

void Phantom::buildHerman() {
  addElement("ellipse", 0.000, 1.50, 0.375, 0.3000, 90.00, -0.003);
  addElement("ellipse", 0.675, -0.75, 0.225, 0.1500, 140.00, 0.010);
  addElement("ellipse", 0.750, 1.50, 0.375, 0.2250, 50.00, 0.003);
  // The segments come in pairs with the same centre, the same first size and opposite attenuation,
  // so they cancel where they overlap. Changing one means changing its partner.
  addElement("segment", 1.375, -7.50, 1.100, 0.6250, 19.20, -0.204);
  addElement("segment", 1.375, -7.50, 1.100, 4.3200, 19.21, 0.204);
  addElement("segment", 0.000, -2.25, 1.125, 0.3750, 0.00, -0.003);
  addElement("segment", 0.000, -2.25, 1.125, 3.0000, 0.00, 0.003);
  addElement("segment", -1.000, 3.75, 1.000, 0.5000, 135.00, -0.003);
  addElement("segment", -1.000, 3.75, 1.000, 3.0000, 135.00, 0.003);
  addElement("segment", 1.000, 3.75, 1.000, 0.5000, 225.00, -0.003);
  addElement("segment", 1.000, 3.75, 1.000, 3.0000, 225.00, 0.003);
  addElement("triangle", 5.025, 3.75, 1.125, 0.5000, 110.75, 0.206);
  addElement("triangle", -5.025, 3.75, 1.125, 0.9000, -110.75, 0.206);
  addElement("ellipse", 0.000, 0.00, 8.625, 6.4687, 90.00, 0.416);
  addElement("ellipse", 0.000, 0.00, 7.875, 5.7187, 90.00, -0.206);
}

void Phantom::buildHermanBordered() {
  buildHerman();
  // The border has zero attenuation: it can widen the limits without changing the density.
  addElement("rectangle", 0.0, 0.0, 10.780, 8.110, 90.00, 0.000);
}

void Phantom::buildSheppLogan() {
  addElement("ellipse", 0.0000, 0.0000, 0.6900, 0.9200, 0.0, 1.00);
  // Attenuations of overlapping ellipses add up: inside this one the sum is 1.00 - 0.98 = 0.02,
  // and the -0.02 ellipses bring it down to 0 where they lie alone on top.
  addElement("ellipse", 0.0000, -0.0184, 0.6624, 0.8740, 0.0, -0.98);
  addElement("ellipse", 0.2200, 0.0000, 0.1100, 0.3100, -18.0, -0.02);
  addElement("ellipse", -0.2200, 0.0000, 0.1600, 0.4100, 18.0, -0.02);
  addElement("ellipse", 0.0000, 0.3500, 0.2100, 0.2500, 0.0, 0.01);
  addElement("ellipse", 0.0000, 0.1000, 0.0460, 0.0460, 0.0, 0.01);
  addElement("ellipse", 0.0000, -0.1000, 0.0460, 0.0460, 0.0, 0.01);
  addElement("ellipse", -0.0800, -0.6050, 0.0460, 0.0230, 0.0, 0.01);
  addElement("ellipse", 0.0000, -0.6050, 0.0230, 0.0230, 0.0, 0.01);
  addElement("ellipse", 0.0600, -0.6050, 0.0230, 0.0230, 0.0, 0.01);
  addElement("ellipse", 0.5538, -0.3858, 0.0330, 0.2060, -18.0, 0.03);
}

void Phantom::buildSheppLoganBordered() {
  buildSheppLogan();
  addElement("rectangle", 0.000, 0.0000, 0.8600, 1.150, 0.0, 0.00);
}

namespace {

// One element record of a phantom file.
struct PhantomFileRecord {
  std::string keyword;
  double values[6];
};

const int kKeywordWidth = 79;
const size_t kMaxWord = 4096;

// Reads the next white-space separated word. Returns false at end of file.
bool read_word(FILE* fp, std::string& word) {
  word.clear();
  int c;
  do {
    c = std::getc(fp);
  } while (c != EOF && std::isspace(static_cast<unsigned char>(c)));
  if (c == EOF)
    return false;
  // Nothing valid is this long; the rest of an endless word is skipped, so a
  // foreign file cannot make the buffer grow without bound.
  const size_t maxKept = kMaxWord;
  // A word is kept up to one character beyond kMaxWord. An overlong word thus ends with size 4097,
  // which word_to_double refuses instead of converting a shortened number. A word ended by the end
  // of the file still counts; the next call returns false.
  while (c != EOF && !std::isspace(static_cast<unsigned char>(c))) {
    if (word.size() <= maxKept)
      word.push_back(static_cast<char>(c));
    c = std::getc(fp);
  }
  return true;
}

// Converts a whole word to a double; false when any of it is not part of the
// number.
bool word_to_double(const std::string& word, double& value) {
  if (word.size() > kMaxWord)
    return false;
  const char* begin = word.c_str();
  char* end = nullptr;
  value = std::strtod(begin, &end);
  // The first test rejects words without any number, the second trailing characters: for "1.5x"
  // end stops at the x. Words such as "inf" and "nan" pass here and are caught by the caller's
  // finiteness test.
  return end != begin && *end == '\0';
}

const char* const s_aszRecordFieldName[] = {"cx", "cy", "sx", "sy", "rotation", "attenuation"};

}  // namespace

bool Phantom::createFromFile(const std::string& path) {
  FILE* fp = std::fopen(path.c_str(), "r");
  if (fp == nullptr) {
    failed = true;
    failText = "Unable to open phantom file " + path + " [Phantom::createFromFile]";
    // The text goes through "%s" because it contains the path, in which a percent sign would
    // otherwise be read as a format.
    error_report(ERR_SEVERE, "%s", failText.c_str());
    return false;
  }
  name = path;

  // Records wait here until the whole file has been accepted, so a mistake in the last record
  // leaves no elements from the earlier ones.
  std::vector<PhantomFileRecord> records;
  std::string problem;
  std::string word;
  // Running out of words before a keyword is the normal end, so an empty file succeeds with no
  // elements.
  for (int recordNumber = 1; problem.empty(); recordNumber++) {
    PhantomFileRecord record;
    if (!read_word(fp, record.keyword))
      break;
    std::string where = " in record " + std::to_string(recordNumber) + " of phantom file " + path;
    // Tested before the lookup, so the message about an unknown type repeats at most 79
    // characters.
    if (record.keyword.size() > static_cast<size_t>(kKeywordWidth)) {
      problem = "Element keyword longer than " + std::to_string(kKeywordWidth) + " characters" + where;
      break;
    }
    if (pelem_type_lookup(record.keyword.c_str()) == PELEM_INVALID) {
      problem = "Unknown element type " + record.keyword + where;
      break;
    }
    // In "ellipse 0 0 1 2 30 0.5" the half sizes 1 and 2 are fields 2 and 3, the rotation of 30
    // degrees is field 4 and the attenuation field 5. Line breaks count as white space, so a
    // record may span several lines.
    for (int f = 0; f < 6 && problem.empty(); f++) {
      if (!read_word(fp, word)) {
        problem = "Insufficient fields reading phantom file " + path + ", record " +
                  std::to_string(recordNumber);
      } else if (!word_to_double(word, record.values[f])) {
        problem = std::string("Field ") + s_aszRecordFieldName[f] + " is not a number" + where;
      } else if (!std::isfinite(record.values[f])) {
        problem = std::string("Field ") + s_aszRecordFieldName[f] + " is not finite" + where;
      } else if ((f == 2 || f == 3) && !(record.values[f] > 0)) {
        problem = std::string("Half size ") + s_aszRecordFieldName[f] + " is not positive" + where;
      } else if (f == 5 && std::fabs(record.values[f]) > FLT_MAX) {
        // Images and raysums hold 32-bit floats: beyond their range every
        // pixel or raysum the element touches would be infinite.
        char limit[32];
        snprintf(limit, sizeof(limit), "%g", static_cast<double>(FLT_MAX));
        problem = "Attenuation " + word + " is beyond the range of a float (" + limit + ")" + where;
      }
    }
    if (problem.empty())
      records.push_back(record);
  }
  // read_word returns false for a read error as well as for the end of the file, and only ferror
  // tells them apart. It has to be asked before the file is closed.
  if (problem.empty() && std::ferror(fp))
    problem = "Error reading phantom file " + path;
  // Problems leave the loop with break rather than return, so the file is closed here in every
  // case.
  std::fclose(fp);

  if (!problem.empty()) {
    failed = true;
    failText = problem + " [Phantom::createFromFile]";
    error_report(ERR_WARNING, "%s", failText.c_str());
    return false;
  }
  // Added in file order, so the last record ends up at the front of elements.
  for (const PhantomFileRecord& r : records)
    addElement(r.keyword, r.values[0], r.values[1], r.values[2], r.values[3], r.values[4], r.values[5]);
  return true;
}

void Phantom::print(std::ostream& os) const {
  os << "Number of PElements: " << elementCount << "\n";
  os << "Limits: xmin=" << xmin << ", ymin=" << ymin << ", xmax=" << xmax << ", ymax=" << ymax << "\n";
  // Lists the element added last first, with its rotation converted from radians back to degrees.
  for (const auto& e : elements) {
    os << "PhantomElement: nPoints=" << e->nPoints << ", atten=" << e->atten
       << " rot=" << e->rot * 57.29577951308232 << "\n";
    os << "xmin=" << e->xmin << ", ymin=" << e->ymin << ", xmax=" << e->xmax << ", ymax=" << e->ymax << "\n";
  }
}
