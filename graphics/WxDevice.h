#ifndef GRAPHICS_WXDEVICE_H
#define GRAPHICS_WXDEVICE_H

#include <memory>
#include <string>

#include "graphics/GraphicsDevice.h"

class wxDC;

// A graphics device over a wxWidgets device context (not owned). The pen and
// the font live here and are selected into the context whenever the graphics
// context changes them. Lines are drawn without antialiasing, so that they
// land on whole pixels.
class WxDevice : public GraphicsDevice {
 public:
  explicit WxDevice(wxDC& dc);
  ~WxDevice() override;

  WxDevice(const WxDevice&) = delete;
  WxDevice& operator=(const WxDevice&) = delete;

  void getSize(int& width, int& height) const override;
  double pointsPerPixel() const override;
  void drawLine(int x1, int y1, int x2, int y2) override;
  void drawRotatedText(const std::string& text, int x, int y, double angle) override;
  void getTextExtent(const std::string& text, int& width, int& height) override;
  int getCharHeight() override;
  int getCharWidth() override;
  void setPen(const SGPPen& pen) override;
  void setFont(const SGPFont& font) override;
  void setTextForeground(int red, int green, int blue) override;
  void setTextBackground(int red, int green, int blue) override;
  void setLogicalFunction(int function) override;

 private:
  struct Tools;
  wxDC& m_dc;
  std::unique_ptr<Tools> m_tools;
};

#endif
