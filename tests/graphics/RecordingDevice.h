/*
 * Queries are answered from fields that a test can change, while drawing and setting calls are
 * appended to one vector per kind. Order is kept within a vector but not between them, so whether
 * a pen came before a line cannot be read from here. Nothing is cleared by the device; a test that
 * wants to count new calls clears the vector itself.
 */
#ifndef TESTS_GRAPHICS_RECORDINGDEVICE_H
#define TESTS_GRAPHICS_RECORDINGDEVICE_H

#include <string>
#include <vector>

#include "graphics/GraphicsDevice.h"

// A graphics device that records every call, for checking what a graphics
// context sends to its device without a display.
class RecordingDevice : public GraphicsDevice {
 public:
  struct Line {
    int x1, y1, x2, y2;
  };
  struct Text {
    std::string text;
    int x, y;
    double angle;
  };
  struct Colour {
    int red, green, blue;
  };

  RecordingDevice(int width = 640, int height = 480) : m_width(width), m_height(height) {}

  void getSize(int& width, int& height) const override {
    width = m_width;
    height = m_height;
  }
  double pointsPerPixel() const override { return ppp; }
  void drawLine(int x1, int y1, int x2, int y2) override { lines.push_back({x1, y1, x2, y2}); }
  // The angle is stored exactly as the context passes it, with no change of unit.
  void drawRotatedText(const std::string& text, int x, int y, double angle) override {
    texts.push_back({text, x, y, angle});
  }
  // The answer does not depend on the text, so expected sizes can be worked out from the two
  // extent fields.
  void getTextExtent(const std::string& text, int& width, int& height) override {
    extentQueries.push_back(text);
    width = extentWidth;
    height = extentHeight;
  }
  int getCharHeight() override { return charHeight; }
  int getCharWidth() override { return charWidth; }
  void setPen(const SGPPen& pen) override { pens.push_back(pen); }
  void setFont(const SGPFont& font) override { fonts.push_back(font); }
  void setTextForeground(int r, int g, int b) override { foregrounds.push_back({r, g, b}); }
  void setTextBackground(int r, int g, int b) override { backgrounds.push_back({r, g, b}); }
  void setLogicalFunction(int function) override { logicalFunctions.push_back(function); }

  // Answers given to the context.
  double ppp = 1.0;
  int extentWidth = 100;
  int extentHeight = 20;
  int charHeight = 16;
  int charWidth = 8;

  // Calls received.
  std::vector<Line> lines;
  std::vector<Text> texts;
  std::vector<std::string> extentQueries;
  std::vector<SGPPen> pens;
  std::vector<SGPFont> fonts;
  std::vector<Colour> foregrounds;
  std::vector<Colour> backgrounds;
  std::vector<int> logicalFunctions;

 private:
  // Fixed at construction, unlike the other answers.
  int m_width;
  int m_height;
};

#endif
