/*
 * Turns one line of command text into a change of the plot's settings or curves, or into a redraw.
 * The text is pushed as a temporary input source, its first word is looked up among the registered
 * keywords, and doCommand switches on the resulting code and pulls any arguments from the same
 * source. Colours, symbols and dash patterns go to the curve picked by an earlier "curve" command,
 * or to the plot-wide settings when none is picked, so the order of commands matters. The keywords
 * have to be installed before the first command is run.
 */
#include <cstdio>

#include "graphics/EzPlot.h"
#include "support/ErrorReport.h"
#include "support/POL.h"

namespace {

// Keyword codes of the RIRED command language.
enum {
  // Each code links a row of kKeywords to a case in doCommand or doTicks, so a new command needs
  // all three. Codes used in the same switch have to differ.
  S_DATA = 2,
  S_HELP = 3,
  S_EXIT = 4,
  S_CURVE = 5,
  S_SOLID = 6,
  S_DASH = 7,
  S_NOLINE = 8,
  S_BLACK = 9,
  S_RED = 10,
  S_GREEN = 11,
  S_BLUE = 12,
  S_SYMBOL = 13,
  S_PEN = 14,
  S_EVERY = 15,
  S_NONE = 16,
  S_LEGEND = 17,
  S_XLEGEND = 18,
  S_YLEGEND = 19,
  S_XLIN = 20,
  S_YLIN = 21,
  S_XLOG = 22,
  S_YLOG = 23,
  S_XLABEL = 24,
  S_YLABEL = 25,
  S_XLENGTH = 26,
  S_YLENGTH = 27,
  S_XTICKS = 28,
  S_YTICKS = 29,
  S_ABOVE = 30,
  S_LABEL = 31,
  S_BELOW = 32,
  S_NOLABEL = 33,
  S_RIGHT = 34,
  S_LEFT = 35,
  S_XAUTOSCALE = 36,
  S_YAUTOSCALE = 37,
  S_XMIN = 38,
  S_YMIN = 39,
  S_XMAX = 40,
  S_YMAX = 41,
  S_LXFRAC = 42,
  S_LYFRAC = 43,
  S_XCROSS = 44,
  S_YCROSS = 45,
  S_NOXAXIS = 46,
  S_NOYAXIS = 47,
  S_XPORIGIN = 48,
  S_YPORIGIN = 49,
  S_TITLE = 50,
  S_XTITLE = 51,
  S_YTITLE = 52,
  S_REPLOT = 53,
  S_CLEAR = 54,
  S_STORE = 55,
  S_RESTORE = 56,
  S_AMARK = 57,
  S_NO = 58,
  S_UNITS = 60,
  S_INCHES = 61,
  S_USER = 62,
  S_BOX = 63,
  S_NOBOX = 64,
  S_GRID = 65,
  S_NOGRID = 66,
  S_MAJOR = 67,
  S_MINOR = 68,
  S_COLOR = 69,
  S_LEGENDBOX = 70,
  S_TEXTSIZE = 72,
};

// Words that are arguments only, such as "all", "inside" and "outside", are not listed here;
// doCommand matches them in place. "every" and "none" are listed, yet doCommand also reads them as
// plain words after "symbol" or "legendbox".
const struct {
  const char* word;
  int code;
} kKeywords[] = {
    {"solid", S_SOLID},
    {"dash", S_DASH},
    {"curve", S_CURVE},
    {"noline", S_NOLINE},
    {"black", S_BLACK},
    {"red", S_RED},
    {"blue", S_BLUE},
    {"green", S_GREEN},
    {"pen", S_PEN},
    {"symbol", S_SYMBOL},
    {"every", S_EVERY},
    {"none", S_NONE},
    {"legend", S_LEGEND},
    {"xlegend", S_XLEGEND},
    {"ylegend", S_YLEGEND},
    {"xlin", S_XLIN},
    {"ylin", S_YLIN},
    {"xlog", S_XLOG},
    {"ylog", S_YLOG},
    {"xlabel", S_XLABEL},
    {"ylabel", S_YLABEL},
    {"xlength", S_XLENGTH},
    {"ylength", S_YLENGTH},
    {"xticks", S_XTICKS},
    {"yticks", S_YTICKS},
    {"above", S_ABOVE},
    {"label", S_LABEL},
    {"below", S_BELOW},
    {"nolabel", S_NOLABEL},
    {"right", S_RIGHT},
    {"left", S_LEFT},
    {"xautoscale", S_XAUTOSCALE},
    {"yautoscale", S_YAUTOSCALE},
    {"xmin", S_XMIN},
    {"ymin", S_YMIN},
    {"xmax", S_XMAX},
    {"ymax", S_YMAX},
    {"lxfrac", S_LXFRAC},
    {"lyfrac", S_LYFRAC},
    {"xcross", S_XCROSS},
    {"ycross", S_YCROSS},
    {"noxaxis", S_NOXAXIS},
    {"noyaxis", S_NOYAXIS},
    {"xporigin", S_XPORIGIN},
    {"yporigin", S_YPORIGIN},
    {"title", S_TITLE},
    {"xtitle", S_XTITLE},
    {"ytitle", S_YTITLE},
    {"replot", S_REPLOT},
    {"clear", S_CLEAR},
    {"store", S_STORE},
    {"restore", S_RESTORE},
    {"amark", S_AMARK},
    {"units", S_UNITS},
    {"inches", S_INCHES},
    {"user", S_USER},
    {"data", S_DATA},
    {"help", S_HELP},
    {"exit", S_EXIT},
    {"box", S_BOX},
    {"nobox", S_NOBOX},
    {"grid", S_GRID},
    {"nogrid", S_NOGRID},
    {"major", S_MAJOR},
    {"minor", S_MINOR},
    {"color", S_COLOR},
    {"legendbox", S_LEGENDBOX},
    {"no", S_NO},
    {"textsize", S_TEXTSIZE},
};

// Longest text argument (title, labels, legends).
const int kMaxTextArg = 1024;

}  // namespace

// Needs m_pol to exist, and has to run before parseCommand, whose lookup of the first word relies
// on these entries.
void EzPlot::installKeywords() {
  for (const auto& k : kKeywords)
    m_pol->addKeyword(k.word, k.code);
}

void EzPlot::warnInvalidOption(const char* text) { error_report(ERR_WARNING, "INVALID option: %s", text); }

// The result says only whether the first word was a known keyword. "xlength 7" is out of range and
// changes nothing, but still gives true.
bool EzPlot::runCommand(const char* command) { return parseCommand(command); }

bool EzPlot::parseCommand(const char* command) {
  m_pol->pushInputSource(POL::I_TEXT);
  // A null command is read as an empty one.
  m_pol->setInputText(command ? command : "");

  char word[POL::MAXTOK + 2];
  int code;
  bool valid = m_pol->takeUserKeyword(word, &code);
  if (valid) {
    doCommand(code);
  } else {
    // The message quotes the current token, so it has to be issued before skipCommand moves past
    // it.
    error_report(ERR_WARNING, "Illegal RIRED command: %s", m_pol->currentToken().tokstr);
    m_pol->skipCommand();
  }

  // Whatever follows the end of the first command is dropped with the source.
  m_pol->popInputSource();
  return valid;
}

// This and the three methods below share one rule: with a curve selected the value goes to that
// curve's slot, otherwise to the plot-wide setting. After "curve 3", "pen 2" calls
// setCurveColor(2, 2); after "curve all" it sets m_settings.color.
void EzPlot::storeColor(int value) {
  if (m_currentCurve >= 0)
    setCurveColor(m_currentCurve, value);
  else
    m_settings.color = value;
}

void EzPlot::storeSymbol(int value) {
  if (m_currentCurve >= 0)
    setCurveSymbol(m_currentCurve, value);
  else
    m_settings.symbol = value;
}

void EzPlot::storeSymbolFreq(int value) {
  if (m_currentCurve >= 0)
    setCurveSymbolFreq(m_currentCurve, value);
  else
    m_settings.symbolFreq = value;
}

void EzPlot::storeLineStyle(int value) {
  if (m_currentCurve >= 0)
    setCurveLineStyle(m_currentCurve, value);
  else
    m_settings.lineStyle = value;
}

// Handles one option per command, looked up in the same keyword table as the commands themselves.
// The caller skips whatever is left, so "xticks above nolabel" applies only "above".
void EzPlot::doTicks(bool xAxis) {
  char word[POL::MAXTOK + 2];
  int code;
  if (!m_pol->takeUserKeyword(word, &code))
    return;
  // References let one switch serve both axes. A side that does not belong to the axis, as in
  // "yticks above", is ignored.
  int& side = xAxis ? m_settings.xTickSide : m_settings.yTickSide;
  bool& labels = xAxis ? m_settings.xTickLabels : m_settings.yTickLabels;
  int& major = xAxis ? m_settings.xMajor : m_settings.yMajor;
  int& minor = xAxis ? m_settings.xMinor : m_settings.yMinor;
  int n;
  switch (code) {
    case S_ABOVE:
      if (xAxis)
        side = 1;
      break;
    case S_BELOW:
      if (xAxis)
        side = 2;
      break;
    case S_RIGHT:
      if (!xAxis)
        side = 3;
      break;
    case S_LEFT:
      if (!xAxis)
        side = 4;
      break;
    case S_LABEL: labels = true; break;
    case S_NOLABEL: labels = false; break;
    case S_MAJOR:
      // The lower bound is 2 because render uses major - 1 as the interval count and divides by
      // it; 1 would give zero intervals.
      if (m_pol->takeInteger(&n, false, 0, 0) && n >= 2 && n <= 99)
        major = n;
      break;
    case S_MINOR:
      // Zero is allowed and means no minor ticks: drawAxes divides by minor + 1.
      if (m_pol->takeInteger(&n, false, 0, 0) && n >= 0 && n <= 99)
        minor = n;
      break;
    default: break;
  }
}

bool EzPlot::doCommand(int code) {
  EzPlotSettings& s = m_settings;
  int k;
  double v;
  char text[kMaxTextArg + 1];

  switch (code) {
    case S_CURVE:
      if (m_pol->takeInteger(&k, false, 0, 0)) {
        // Users count curves from 1, the tables from 0. "curve 0" and negative numbers keep the
        // current selection.
        if (k >= 1)
          m_currentCurve = k - 1;
      } else if (m_pol->matchWord("all", 3)) {
        m_currentCurve = -1;
      }
      break;
    case S_SOLID: s.lineStyle = 0xFFFF; break;
    case S_NOLINE: s.lineStyle = 0; break;
    case S_DASH: {
      // The mask used for a bare "dash" and for numbers without a pattern: "dash 3" gives 0xCCCC,
      // "dash 9" gives 0xFF00.
      int mask = 0xFF00;
      if (m_pol->takeInteger(&k, false, 0, 0)) {
        switch (k) {
          case 2: mask = 0xF0F0; break;
          case 3: mask = 0xCCCC; break;
          case 4: mask = 0xFF3E; break;
          case 5: mask = 0xAAAA; break;
          default: break;
        }
      }
      storeLineStyle(mask);
      break;
    }
    case S_SYMBOL:
      if (m_pol->takeInteger(&k, false, 0, 0)) {
        if (k >= 1 && k <= 6)
          storeSymbol(k);
      } else if (m_pol->matchWord("every", 5)) {
        // Zero and negative frequencies become 1, a symbol on every point, because drawCurves uses
        // the value as a divisor.
        if (m_pol->takeInteger(&k, false, 0, 0))
          storeSymbolFreq(k <= 0 ? 1 : k);
      } else if (m_pol->matchWord("none", 4)) {
        s.symbol = -1;
      }
      break;
    case S_PEN:
    case S_COLOR:
      if (m_pol->takeInteger(&k, false, 0, 0)) {
        if (k < 0)
          warnInvalidOption("The color you picked");
        else
          storeColor(k);
      }
      break;
    case S_LEGEND:
      // The text is read even when no curve is selected; it is then dropped, since a legend
      // belongs to a single curve.
      m_pol->takeRestOfLine(text, kMaxTextArg);
      if (m_currentCurve >= 0)
        setCurveLegend(m_currentCurve, text);
      break;
    case S_XLEGEND:
    case S_YLEGEND:
      if (m_pol->takeFloat(&v, false, 0, 0)) {
        double& value = code == S_XLEGEND ? s.xlegend : s.ylegend;
        bool& set = code == S_XLEGEND ? s.xlegendSet : s.ylegendSet;
        // A number outside [0, 1) is the way back to automatic placement: "xlegend -1" clears the
        // flag.
        if (v >= 0 && v < 1) {
          value = v;
          set = true;
        } else {
          set = false;
        }
      }
      break;
    case S_XLIN: s.xAxisType = 1; break;
    case S_YLIN: s.yAxisType = 1; break;
    case S_XLOG: s.xAxisType = 2; break;
    case S_YLOG: s.yAxisType = 2; break;
    case S_NOXAXIS: s.xAxisType = 3; break;
    case S_NOYAXIS: s.yAxisType = 3; break;
    case S_XLABEL:
    case S_YLABEL:
    case S_TITLE: {
      m_pol->takeRestOfLine(text, kMaxTextArg);
      std::string& target = code == S_XLABEL ? s.xlabel : code == S_YLABEL ? s.ylabel : s.title;
      target = text;
      break;
    }
    case S_XLENGTH:
    case S_YLENGTH:
      // Out-of-range values are ignored without a message. Origin and length are checked
      // separately, so their sum may pass 1; render cuts it back.
      if (m_pol->takeFloat(&v, false, 0, 0) && v > 0 && v <= 1)
        (code == S_XLENGTH ? s.xlength : s.ylength) = v;
      break;
    case S_XPORIGIN:
    case S_YPORIGIN:
      if (m_pol->takeFloat(&v, false, 0, 0) && v >= 0 && v < 1)
        (code == S_XPORIGIN ? s.xporigin : s.yporigin) = v;
      break;
    case S_XTICKS: doTicks(true); break;
    case S_YTICKS: doTicks(false); break;
    // Only the flags are cleared. The old limits stay stored, but render does not look at them
    // without the flag.
    case S_XAUTOSCALE: s.xminSet = s.xmaxSet = false; break;
    case S_YAUTOSCALE: s.yminSet = s.ymaxSet = false; break;
    // Minimum and maximum arrive in separate commands, so they cannot be compared here without
    // making their order matter; render compares them once both are known.
    case S_XMIN:
    case S_XMAX:
    case S_YMIN:
    case S_YMAX:
      if (m_pol->takeFloat(&v, false, 0, 0)) {
        switch (code) {
          case S_XMIN: s.xmin = v; s.xminSet = true; break;
          case S_XMAX: s.xmax = v; s.xmaxSet = true; break;
          case S_YMIN: s.ymin = v; s.yminSet = true; break;
          default: s.ymax = v; s.ymaxSet = true; break;
        }
      }
      break;
    case S_LXFRAC:
    case S_LYFRAC: {
      int& value = code == S_LXFRAC ? s.lxfrac : s.lyfrac;
      bool& set = code == S_LXFRAC ? s.lxfracSet : s.lyfracSet;
      // A missing number restores the automatic digit count, while a negative one leaves the
      // setting as it was. Large counts are stored as given and capped in makeNumberFormat.
      if (m_pol->takeInteger(&k, false, 0, 0)) {
        if (k >= 0) {
          value = k;
          set = true;
        }
      } else {
        set = false;
      }
      break;
    }
    case S_XCROSS:
    case S_YCROSS: {
      double& value = code == S_XCROSS ? s.xcross : s.ycross;
      bool& set = code == S_XCROSS ? s.xcrossSet : s.ycrossSet;
      // Without a number the crossing is cleared, and the axis returns to the edge of the frame.
      if (m_pol->takeFloat(&v, false, 0, 0)) {
        value = v;
        set = true;
      } else {
        set = false;
      }
      break;
    }
    case S_REPLOT:
      // Without a remembered context there is nothing to draw on.
      if (m_sgp != nullptr)
        render(m_sgp);
      break;
    case S_CLEAR: clearCurves(); break;
    case S_BOX: s.box = true; break;
    case S_NOBOX: s.box = false; break;
    case S_GRID: s.grid = true; break;
    case S_NOGRID: s.grid = false; break;
    case S_LEGENDBOX:
      if (m_pol->matchWord("inside", 2)) {
        s.legendPosition = 1;
      } else if (m_pol->matchWord("outside", 3)) {
        s.legendPosition = 2;
      } else if (m_pol->matchWord("none", 2)) {
        s.legendPosition = 3;
      } else {
        m_pol->ensureToken();
        warnInvalidOption(m_pol->currentToken().tokstr);
      }
      break;
    case S_TEXTSIZE:
      if (m_pol->takeFloat(&v, false, 0, 0)) {
        // A size outside 0 to 1 clears the flag, so render leaves the context's own font size in
        // use.
        if (v >= 0 && v <= 1) {
          s.textsize = v;
          s.textsizeSet = true;
        } else {
          s.textsizeSet = false;
        }
      }
      break;
    // Reached by known keywords that have no case above, for instance "above" used as a command of
    // its own.
    default: fputs("Unimplemented EZPLOT command\n", stderr); break;
  }

  // Drops unread arguments for every command, so the cases need not consume bad or surplus words
  // themselves.
  m_pol->skipCommand();
  return true;
}
