#ifndef GRAPHICS_SGP_H
#define GRAPHICS_SGP_H

#include <string>

#include "graphics/GraphicsDevice.h"
#include "graphics/TransformationMatrix2D.h"

// One entry of the fixed colour table: 16-bit components of which only the
// low byte is used.
struct SGPColor {
  short red;
  short green;
  short blue;
};

enum { SGP_COLOR_COUNT = 16 };

// The program's colour table, indices 0 to 15.
extern const SGPColor sgp_color_table[SGP_COLOR_COUNT];

// Simple two-dimensional graphics context. Positions are given in world
// coordinates (the window), mapped through the user matrix and the
// window-to-viewport mapping into normalised device coordinates (0 to 1 on
// both axes, y upwards), clipped there to the clip rectangle and drawn in
// device pixels (rows counted downwards). Without a device the context keeps
// its positions and settings, answers text-size questions with fixed
// fractions of the window and draws nothing.
class SGP {
 public:
  // A context without a device, of the given size in pixels.
  SGP(int width, int height);
  // A context drawing on device (not owned), sized as the device.
  explicit SGP(GraphicsDevice& device);

  SGP(const SGP&) = delete;
  SGP& operator=(const SGP&) = delete;

  // Window and transforms.
  void sgp2_window(double xmin, double ymin, double xmax, double ymax);
  void setViewport(double xmin, double ymin, double xmax, double ymax);
  void setClipRect(double xmin, double ymin, double xmax, double ymax);
  void setUserTransform(const TransformationMatrix2D& matrix);
  void setPointsPerPixel(double pointsPerPixel);
  void updateTransform();

  // Drawing, in world coordinates.
  void moveTo(double x, double y);
  void lineTo(double x, double y);
  void moveRel(double dx, double dy);
  void lineRel(double dx, double dy);
  void drawBox(double x1, double y1, double x2, double y2);
  void circle(double r);
  void arc(double r, double start, double end);
  void polylineAbs(const double x[], const double y[], int n);
  void drawString(const char* text);
  void drawString(const std::string& text);

  // Pen and device settings.
  void setPenColor(int index);
  void setLineStyle(int mask);
  void setPenWidth(int width);
  void setRasterOp(int op);
  void setTextColors(int foreground, int background);

  // Text.
  void setTextAngle(double radians);
  void setTextHeight(double height);
  void setTextPointSize(double points);
  void textExtent(const std::string& text, double& width, double& height);
  double charHeightWorld();
  double charWidthWorld();

  // Moves the pen to the NDC point (x, y), drawing a device line from the
  // previous pen position when draw is set.
  // Returns false, leaving the pen alone, for a point that is not finite.
  bool penToNdc(double x, double y, bool draw);

  // State, for callers and tests.
  bool hasDevice() const { return m_device != nullptr; }
  int deviceWidth() const { return m_width; }
  int deviceHeight() const { return m_height; }
  int penX() const { return m_penX; }
  int penY() const { return m_penY; }
  double currentX() const { return m_curX; }
  double currentY() const { return m_curY; }
  int lineStyle() const { return m_lineStyle; }
  double textAngle() const { return m_textAngle; }
  bool transformStale() const { return m_transformStale; }
  const SGPPen& pen() const { return m_pen; }
  const SGPFont& font() const { return m_font; }
  const TransformationMatrix2D& worldToNdc() const { return m_composite; }
  const TransformationMatrix2D& ndcToWorld() const { return m_inverse; }
  void getWindow(double& xmin, double& ymin, double& xmax, double& ymax) const;

 private:
  void selectPen();
  void selectFont();

  int m_width;
  int m_height;
  GraphicsDevice* m_device;
  double m_window[4];
  double m_viewport[4];
  double m_clipRect[4];
  int m_penX = 0;
  int m_penY = 0;
  double m_curX = 0.0;
  double m_curY = 0.0;
  double m_textAngle = 0.0;
  bool m_transformStale = true;
  double m_pointsPerPixel = 1.0;
  int m_lineStyle = 0xFFFF;
  TransformationMatrix2D m_windowToViewport;
  TransformationMatrix2D m_composite;
  TransformationMatrix2D m_inverse;
  TransformationMatrix2D m_user;
  SGPPen m_pen;
  SGPFont m_font;
};

#endif
