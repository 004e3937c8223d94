#ifndef TESTS_GRAPHICS_EZPLOTTAGGEDDEVICE_H
#define TESTS_GRAPHICS_EZPLOTTAGGEDDEVICE_H

#include <string>
#include <vector>

#include "graphics/RecordingDevice.h"
#include "graphics/SGP.h"

// A recording device that also notes the pen colour of every line and the
// text colour of every text, so that the parts of a plot can be told apart.
class TaggedDevice : public RecordingDevice {
 public:
  struct Stroke {
    Line line;
    int red, green, blue;
    int style;
  };
  struct Label {
    Text text;
    Colour colour;
    int pointSize;
  };

  void setPen(const SGPPen& pen) override {
    RecordingDevice::setPen(pen);
    current = pen;
  }
  void setFont(const SGPFont& font) override {
    RecordingDevice::setFont(font);
    pointSize = font.pointSize;
  }
  void setTextForeground(int r, int g, int b) override {
    RecordingDevice::setTextForeground(r, g, b);
    foreground = {r, g, b};
  }
  void drawLine(int x1, int y1, int x2, int y2) override {
    RecordingDevice::drawLine(x1, y1, x2, y2);
    strokes.push_back({{x1, y1, x2, y2}, current.red, current.green, current.blue, current.style});
  }
  void drawRotatedText(const std::string& text, int x, int y, double angle) override {
    RecordingDevice::drawRotatedText(text, x, y, angle);
    labels.push_back({{text, x, y, angle}, foreground, pointSize});
  }

  // Lines drawn with the colour of table entry index.
  std::vector<Stroke> strokesIn(int index) const {
    std::vector<Stroke> out;
    const SGPColor& c = sgp_color_table[index];
    for (const auto& s : strokes)
      if (s.red == c.red && s.green == c.green && s.blue == c.blue)
        out.push_back(s);
    return out;
  }
  // Texts drawn in the colour of table entry index.
  std::vector<std::string> textsIn(int index) const {
    std::vector<std::string> out;
    const SGPColor& c = sgp_color_table[index];
    for (const auto& l : labels)
      if (l.colour.red == c.red && l.colour.green == c.green && l.colour.blue == c.blue)
        out.push_back(l.text.text);
    return out;
  }
  const Label* findText(const std::string& text) const {
    for (const auto& l : labels)
      if (l.text.text == text)
        return &l;
    return nullptr;
  }

  std::vector<Stroke> strokes;
  std::vector<Label> labels;
  SGPPen current;
  Colour foreground{-1, -1, -1};
  int pointSize = 0;
};

#endif
