#ifndef PHANTOM_PHANTOM_H
#define PHANTOM_PHANTOM_H

#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include "phantom/PhantomElement.h"

class ImageArrayFile;
class SGP;

// Predefined phantom ids.
enum {
  PHM_INVALID = -1,
  PHM_HERMAN = 0,
  PHM_HERMAN_BORDERED = 1,
  PHM_SHEPP_LOGAN = 2,
  PHM_SHEPP_LOGAN_BORDERED = 3,
  PHM_UNITPULSE = 4,
};

// Values of Phantom::contentKind.
enum {
  PHANTOM_CONTENT_ORDINARY = 0,
  PHANTOM_CONTENT_UNITPULSE = 1,
};

extern const char* const s_aszPhantomName[];
extern const char* const s_aszPhantomTitle[];
extern const int s_iPhantomCount;

// The id 0 to 4 of a predefined phantom keyword (case ignored), or -1.
int phantom_name_to_id(const char* name);

// A list of phantom elements, the most recently added first, with the union
// of their boxes. Filled by the create operations, which add to what is there.
class Phantom {
 public:
  Phantom();
  ~Phantom();

  Phantom(const Phantom&) = delete;
  Phantom& operator=(const Phantom&) = delete;

  // Builds a predefined phantom by keyword; false with failed and failText set
  // for an unknown keyword (nothing is printed).
  bool createFromStandard(const std::string& keyword);
  bool createFromStandardId(int phantomId);

  // Adds the elements of a phantom file. Returns true when the file was read
  // and every record was sound. On failure (the file cannot be opened or read,
  // or a record is short, holds a field that is not a finite number, a half
  // size of 0 or less, an attenuation beyond the range of a float, an unknown
  // or overlong element keyword) nothing of the file is added, failed is set,
  // failText names the file and the record, and the same text has already
  // been reported through error_report: the caller only has to stop.
  bool createFromFile(const std::string& path);

  void addElement(const std::string& typeName, double cx, double cy, double sx, double sy,
                  double rotDegrees, double atten);

  void buildHerman();
  void buildHermanBordered();
  void buildSheppLogan();
  void buildSheppLoganBordered();

  // Writes the element count, the limits and every element as text.
  void print(std::ostream& os) const;

  // Draws every element's outline through the graphics context (nothing for
  // a null context or an element without outline).
  void draw(SGP& sgp) const;
  void draw(SGP* sgp) const;

  // Rasterises the phantom into the image (defined with the rasteriser).
  void rasterize(ImageArrayFile& image, int nsample, int trace) const;
  void rasterizeColumns(ImageArrayFile& image, int nsample, int trace, int colStart, int colCount,
                        bool inPlace) const;

  int contentKind;
  int elementCount;
  double xmin, xmax, ymin, ymax;
  double diameter;
  std::vector<std::unique_ptr<PhantomElement>> elements;  // most recent first
  std::string name;
  int id;
  bool failed;
  std::string failText;
};

#endif
