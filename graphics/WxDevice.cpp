#include "graphics/WxDevice.h"

#include <wx/dc.h>
#include <wx/font.h>
#include <wx/graphics.h>
#include <wx/pen.h>

struct WxDevice::Tools {
  wxPen pen;
  wxFont font;
};

namespace {

wxString to_wx_string(const std::string& text) {
  wxString s = wxString::FromUTF8(text.c_str());
  // Text that is not UTF-8 is taken byte for byte.
  if (s.empty() && !text.empty()) s = wxString::From8BitData(text.c_str());
  return s;
}

}  // namespace

WxDevice::WxDevice(wxDC& dc) : m_dc(dc), m_tools(new Tools) {
  m_tools->pen = wxPen(*wxBLACK, 1, wxPENSTYLE_SOLID);
  m_tools->font = wxFont(wxFontInfo(12).Family(wxFONTFAMILY_SWISS));
  m_dc.SetFont(m_tools->font);
  // Drawing through cairo would otherwise spread each line over two pixels.
  if (wxGraphicsContext* gc = m_dc.GetGraphicsContext()) gc->SetAntialiasMode(wxANTIALIAS_NONE);
}

WxDevice::~WxDevice() = default;

void WxDevice::getSize(int& width, int& height) const { m_dc.GetSize(&width, &height); }

double WxDevice::pointsPerPixel() const {
  // A text height is a multiple of the character height, the font's whole
  // line height (ascent, descent and leading), which is larger than its em
  // size; so the factor comes from the font itself and not from the
  // resolution alone.
  const int charHeight = m_dc.GetCharHeight();
  if (charHeight > 0) return static_cast<double>(m_tools->font.GetPointSize()) / charHeight;
  const wxSize ppi = m_dc.GetPPI();
  return ppi.y > 0 ? 72.0 / ppi.y : 1.0;
}

void WxDevice::drawLine(int x1, int y1, int x2, int y2) { m_dc.DrawLine(x1, y1, x2, y2); }

void WxDevice::drawRotatedText(const std::string& text, int x, int y, double angle) {
  m_dc.DrawRotatedText(to_wx_string(text), x, y, angle);
}

void WxDevice::getTextExtent(const std::string& text, int& width, int& height) {
  wxCoord w = 0, h = 0;
  m_dc.GetTextExtent(to_wx_string(text), &w, &h);
  width = w;
  height = h;
}

int WxDevice::getCharHeight() { return m_dc.GetCharHeight(); }

int WxDevice::getCharWidth() { return m_dc.GetCharWidth(); }

void WxDevice::setPen(const SGPPen& pen) {
  m_tools->pen.SetColour(pen.red, pen.green, pen.blue);
  m_tools->pen.SetStyle(static_cast<wxPenStyle>(pen.style));
  m_tools->pen.SetWidth(pen.width);
  m_dc.SetPen(m_tools->pen);
}

void WxDevice::setFont(const SGPFont& font) {
  m_tools->font.SetPointSize(font.pointSize);
  m_dc.SetFont(m_tools->font);
}

void WxDevice::setTextForeground(int red, int green, int blue) {
  m_dc.SetTextForeground(wxColour(red, green, blue));
}

void WxDevice::setTextBackground(int red, int green, int blue) {
  m_dc.SetTextBackground(wxColour(red, green, blue));
}

void WxDevice::setLogicalFunction(int function) {
  m_dc.SetLogicalFunction(static_cast<wxRasterOperationMode>(function));
}
