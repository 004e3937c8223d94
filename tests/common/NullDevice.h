#ifndef TESTS_COMMON_NULLDEVICE_H
#define TESTS_COMMON_NULLDEVICE_H

#include <string>

#include "graphics/GraphicsDevice.h"

// A graphics device that draws nothing and only counts the lines it is asked
// to draw, so that drawing code runs without a display and without memory
// that grows with what is drawn.
class NullDevice : public GraphicsDevice {
 public:
  NullDevice(int width, int height) : m_width(width), m_height(height) {}

  void getSize(int& width, int& height) const override {
    width = m_width;
    height = m_height;
  }
  double pointsPerPixel() const override { return 1.0; }
  void drawLine(int, int, int, int) override { ++lines; }
  void drawRotatedText(const std::string&, int, int, double) override {}
  // Text as a fixed-pitch font would measure it.
  void getTextExtent(const std::string& text, int& width, int& height) override {
    width = 8 * static_cast<int>(text.size());
    height = 16;
  }
  int getCharHeight() override { return 16; }
  int getCharWidth() override { return 8; }
  void setPen(const SGPPen&) override {}
  void setFont(const SGPFont&) override {}
  void setTextForeground(int, int, int) override {}
  void setTextBackground(int, int, int) override {}
  void setLogicalFunction(int) override {}

  int lines = 0;

 private:
  int m_width;
  int m_height;
};

#endif
