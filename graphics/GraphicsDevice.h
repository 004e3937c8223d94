#ifndef GRAPHICS_GRAPHICSDEVICE_H
#define GRAPHICS_GRAPHICSDEVICE_H

#include <string>

// The pen that the graphics context keeps and selects into its device:
// colour components 0 to 255, the toolkit's pen style number and the width in
// pixels.
struct SGPPen {
  int red = 0;
  int green = 0;
  int blue = 0;
  int style = 100;
  int width = 1;
};

// The font used for all text: only its point size is ever changed.
struct SGPFont {
  int pointSize = 12;
};

// The drawing surface under a graphics context (SGP), in device pixels with
// rows counted downwards. The context keeps all state and calls this small
// interface, so that the toolkit stays behind one implementation
// (WxDevice); tests use a recording device.
class GraphicsDevice {
 public:
  virtual ~GraphicsDevice() = default;

  virtual void getSize(int& width, int& height) const = 0;
  // Font points per pixel of character height, measured on the selected
  // font: a text height in pixels times this factor is the point size of a
  // font whose characters are that many pixels high.
  virtual double pointsPerPixel() const = 0;

  virtual void drawLine(int x1, int y1, int x2, int y2) = 0;
  // Draws text with its reference point at (x, y), rotated counter-clockwise
  // by angle degrees.
  virtual void drawRotatedText(const std::string& text, int x, int y, double angle) = 0;
  virtual void getTextExtent(const std::string& text, int& width, int& height) = 0;
  virtual int getCharHeight() = 0;
  virtual int getCharWidth() = 0;

  virtual void setPen(const SGPPen& pen) = 0;
  virtual void setFont(const SGPFont& font) = 0;
  virtual void setTextForeground(int red, int green, int blue) = 0;
  virtual void setTextBackground(int red, int green, int blue) = 0;
  // The toolkit's logical function number (0 clear ... 15 set).
  virtual void setLogicalFunction(int function) = 0;
};

#endif
