/*
 * Drives an EzPlot through text commands and checks the settings, per-curve values and messages
 * that result. The fixture gives each test a fresh plot; commands go in through runCommand, whose
 * result says whether the text was taken as a command, and effects are read back through
 * settings() and the curve accessors. Commands number curves from 1 while the accessors count from
 * 0, and a current curve of -1 means that values go to the default used by curves without their
 * own. State carries over from command to command, so order within a test matters; two
 * table-driven tests build a new EzPlot per case to avoid that.
 */
#include "graphics/EzPlot.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/TestUtil.h"
#include "support/ErrorReport.h"

namespace {

class EzPlotTest : public ::testing::Test {
 protected:
  // The error reporter's state lives outside the plot, so a fresh fixture object alone would not
  // reset it between tests.
  void SetUp() override { error_report_reset(); }

  // Runs the commands in order, expecting each to be taken as a command.
  void run(std::initializer_list<const char*> commands) {
    // EXPECT rather than ASSERT lets the remaining commands run after a refusal, and the streamed
    // text names the command that was refused.
    for (const char* c : commands)
      EXPECT_TRUE(plot.runCommand(c)) << c;
  }

  // Runs one command and returns what the error reporter wrote.
  std::string reported(const char* command, bool* valid = nullptr) {
    // The capture has to start before the command runs, or its warning would go to the real stdout
    // and be missing from the result.
    testutil::CaptureStdout capture;
    bool ok = plot.runCommand(command);
    // A caller that cares about the message alone can leave valid out.
    if (valid)
      *valid = ok;
    return capture.finish();
  }

  // Its current curve starts at -1, so commands given before any "curve n" change the defaults.
  EzPlot plot;
};

TEST_F(EzPlotTest, NewPlotHasDefaultsForEverySlot) {
  // Negative slots and slots far past the tables must be answered with the default too, as the
  // accessors take any int.
  for (int slot : {-5, -1, 0, 1, 7, 100000}) {
    EXPECT_EQ(plot.curveColor(slot), 4) << slot;
    EXPECT_EQ(plot.curveSymbol(slot), -1) << slot;
    EXPECT_EQ(plot.curveSymbolFreq(slot), 1) << slot;
    EXPECT_EQ(plot.curveLineStyle(slot), 0xFFFF) << slot;
    EXPECT_EQ(plot.curveLegend(slot), "") << slot;
  }
  const EzPlotSettings& s = plot.settings();
  EXPECT_EQ(plot.currentCurve(), -1);
  EXPECT_EQ(s.xMajor, 10);
  EXPECT_EQ(s.yMajor, 8);
  EXPECT_EQ(s.xTickSide, 2);
  EXPECT_EQ(s.yTickSide, 4);
  EXPECT_FALSE(s.xminSet || s.xmaxSet || s.yminSet || s.ymaxSet || s.xcrossSet || s.ycrossSet);
  EXPECT_EQ(plot.curveCount(), 0);
}

TEST_F(EzPlotTest, SettingOneSlotGrowsTablesToTwiceItPlusTwo) {
  // "curve 3" selects slot 2, and storing a value there sizes the table to 2 * 2 + 2 = 6. Slot 6
  // in the loop below is the first one outside it and must still read as the default.
  run({"curve 3", "color 2"});
  EXPECT_EQ(plot.currentCurve(), 2);
  EXPECT_EQ(plot.curveColorSlots(), 6);
  EXPECT_EQ(plot.curveColor(2), 2);
  for (int slot : {0, 1, 3, 4, 5, 6})
    EXPECT_EQ(plot.curveColor(slot), 4) << slot;
  // The default stays in force for the other slots when it changes.
  run({"curve all", "color 7"});
  // Slot 0 lies inside the grown table but was never set, so it has to follow the new default 7,
  // while slot 2 keeps its own 2. Filling new slots with a copy of the default at growth time
  // would break this.
  EXPECT_EQ(plot.curveColor(0), 7);
  EXPECT_EQ(plot.curveColor(2), 2);
}

TEST_F(EzPlotTest, ClearResetsSettingsButKeepsPerCurveValues) {
  // The closing "curve 2" makes the current curve differ from -1, so the check after "clear" shows
  // a real reset.
  run({"curve 1", "color 9", "title T", "xlabel X", "xmin 3", "ycross 1", "box", "curve 2"});
  const double y[] = {1, 2, 3};
  plot.appendCurve(y, 3);
  run({"clear"});
  EXPECT_EQ(plot.curveCount(), 0);
  EXPECT_EQ(plot.currentCurve(), -1);
  const EzPlotSettings& s = plot.settings();
  EXPECT_EQ(s.title, "");
  EXPECT_EQ(s.xlabel, "");
  EXPECT_FALSE(s.xminSet);
  EXPECT_FALSE(s.ycrossSet);
  EXPECT_FALSE(s.box);
  plot.appendCurve(y, 3);
  // The colour belongs to the slot, not to the curve data, so a curve added after "clear" takes up
  // the 9 given to slot 0 before it.
  EXPECT_EQ(plot.curveColor(0), 9);
}

TEST_F(EzPlotTest, AppendCopiesCurvesAndIgnoresEmptyOnes) {
  double x[] = {1, 2, 3};
  double y[] = {4, 5, 6};
  // A count of zero or below adds no curve, so it uses up no slot either.
  plot.appendCurve(x, y, 0);
  plot.appendCurve(x, y, -3);
  EXPECT_EQ(plot.curveCount(), 0);

  plot.appendCurve(x, y, 3);
  // Changing the caller's arrays after the call shows that the plot holds its own copy.
  x[1] = 100;
  y[2] = 100;
  ASSERT_EQ(plot.curveCount(), 1);
  EXPECT_EQ(plot.curve(0).n, 3);
  EXPECT_EQ(plot.curve(0).x, (std::vector<double>{1, 2, 3}));
  EXPECT_EQ(plot.curve(0).y, (std::vector<double>{4, 5, 6}));

  // Without x values the points are numbered from 0.
  plot.appendCurve(y, 3);
  EXPECT_EQ(plot.curve(1).x, (std::vector<double>{0, 1, 2}));

  const float f[] = {0.5f, 1.25f};
  plot.appendCurve(x, f, 2);
  EXPECT_EQ(plot.curve(2).y, (std::vector<double>{0.5, 1.25}));
  // The 100 comes from the change to x[1] above, which the earlier curve did not see but this
  // later call does.
  EXPECT_EQ(plot.curve(2).x, (std::vector<double>{1, 100}));
}

TEST_F(EzPlotTest, TextCommandsTakeTheRestOfTheText) {
  // A comma normally ends a command, but text commands take it as part of the text. The word after
  // it must not run as a command, so grid stays off, and the double space in the x label survives.
  run({"title Raw Projection, grid", "xlabel Detector  (cm)", "ylabel = the value"});
  EXPECT_EQ(plot.settings().title, "Raw Projection, grid");
  EXPECT_FALSE(plot.settings().grid);
  EXPECT_EQ(plot.settings().xlabel, "Detector  (cm)");
  // Noise words are not taken out of raw text.
  EXPECT_EQ(plot.settings().ylabel, "= the value");
  // A text command without text stores an empty string, which is how a label is removed.
  run({"xlabel ", "title"});
  EXPECT_EQ(plot.settings().xlabel, "");
  EXPECT_EQ(plot.settings().title, "");
}

TEST_F(EzPlotTest, EachCallExecutesOneCommand) {
  // What follows the comma is dropped, not kept for the next call: grid is off until it is sent by
  // itself.
  run({"box, grid"});
  EXPECT_TRUE(plot.settings().box);
  EXPECT_FALSE(plot.settings().grid);
  // Command words match in any letter case, and a trailing full stop is ignored.
  run({"GRID.", "NoBox"});
  EXPECT_TRUE(plot.settings().grid);
  EXPECT_FALSE(plot.settings().box);
}

TEST_F(EzPlotTest, NumberArgumentsAndTheirRanges) {
  const struct {
    const char* command;
    // Each row lists all three values, so a command that touched the wrong one would show up.
    // Values outside the range leave the default: xlength refuses 0 and 1.5, and the origins
    // refuse 1 and -0.1. Filler such as "please use" and "equals" is skipped, as is "=".
    double xlength, xporigin, yporigin;
  } cases[] = {
      {"xlength = 0.5", 0.5, 0, 0},     {"please use xlength equals 0.5", 0.5, 0, 0},
      {"xlength 1.5", 1, 0, 0},         {"xlength 0", 1, 0, 0},
      {"xlength 1", 1, 0, 0},           {"xporigin 1", 1, 0, 0},
      {"xporigin 0.25", 1, 0.25, 0},    {"yporigin .5", 1, 0, 0.5},
      {"yporigin -0.1", 1, 0, 0},       {"xlength", 1, 0, 0},
  };
  for (const auto& c : cases) {
    // Rows expecting a refused value to leave 1, 0 and 0 need a plot that no earlier row has
    // changed.
    EzPlot p;
    EXPECT_TRUE(p.runCommand(c.command));
    EXPECT_DOUBLE_EQ(p.settings().xlength, c.xlength) << c.command;
    EXPECT_DOUBLE_EQ(p.settings().xporigin, c.xporigin) << c.command;
    EXPECT_DOUBLE_EQ(p.settings().yporigin, c.yporigin) << c.command;
  }
}

TEST_F(EzPlotTest, LineStylesGoToTheCurrentCurveOrTheDefault) {
  run({"curve 2", "dash 3"});
  EXPECT_EQ(plot.curveLineStyle(1), 0xCCCC);
  EXPECT_EQ(plot.curveLineStyle(0), 0xFFFF);
  // Unlike dash, "solid" and "noline" write the default even while a curve is selected, so slot 1
  // keeps 0xCCCC through both.
  run({"solid"});
  EXPECT_EQ(plot.curveLineStyle(1), 0xCCCC);
  EXPECT_EQ(plot.settings().lineStyle, 0xFFFF);
  run({"noline"});
  EXPECT_EQ(plot.settings().lineStyle, 0);
  EXPECT_EQ(plot.curveLineStyle(1), 0xCCCC);
  run({"curve all", "dash"});
  EXPECT_EQ(plot.settings().lineStyle, 0xFF00);

  const struct {
    const char* command;
    // The number is cut to an integer, so 3.7 selects pattern 3. A number without a pattern (6) or
    // a word that is no number (x) gives the same mask as pattern 1. The rows go to the default
    // because "curve all" is still in force.
    int mask;
  } masks[] = {{"dash 1", 0xFF00}, {"dash 2", 0xF0F0}, {"dash 3", 0xCCCC}, {"dash 4", 0xFF3E},
               {"dash 5", 0xAAAA}, {"dash 6", 0xFF00}, {"dash 3.7", 0xCCCC}, {"dash x", 0xFF00}};
  for (const auto& m : masks) {
    run({m.command});
    EXPECT_EQ(plot.settings().lineStyle, m.mask) << m.command;
  }
}

TEST_F(EzPlotTest, CurveSelection) {
  // Zero, negative, missing and non-numeric arguments leave the selection at slot 2. "all" must be
  // written out, though in any letter case, so "al" changes nothing either.
  run({"curve 3", "curve 0", "curve -1", "curve", "curve xyz"});
  EXPECT_EQ(plot.currentCurve(), 2);
  run({"curve al"});
  EXPECT_EQ(plot.currentCurve(), 2);
  run({"curve ALL"});
  EXPECT_EQ(plot.currentCurve(), -1);
  // A curve number beyond the bound keeps nothing of its own.
  run({"curve 2000000000", "color 3"});
  // Growing for slot 1999999999 would ask for 2 * 1999999999 + 2 = 4000000000 entries, more than a
  // 32-bit int can count. The colour is dropped instead, and the default is not changed in its
  // place.
  EXPECT_EQ(plot.curveColorSlots(), 0);
  EXPECT_EQ(plot.curveColor(1999999999), 4);
}

TEST_F(EzPlotTest, SymbolCommands) {
  // Symbol 6 is accepted and 7 is not; the refused number leaves the slot on the default -1.
  run({"curve 1", "symbol 7"});
  EXPECT_EQ(plot.curveSymbol(0), -1);
  run({"symbol 6"});
  EXPECT_EQ(plot.curveSymbol(0), 6);
  // A frequency of 0 is refused, and a missing one keeps the last value, here 3.
  run({"symbol every 0"});
  EXPECT_EQ(plot.curveSymbolFreq(0), 1);
  run({"symbol every 3"});
  EXPECT_EQ(plot.curveSymbolFreq(0), 3);
  run({"symbol every"});
  EXPECT_EQ(plot.curveSymbolFreq(0), 3);
  // "symbol none" clears the default even though curve 1 is selected, so slot 0 keeps its 6.
  run({"curve all", "symbol 2", "curve 1", "symbol none"});
  EXPECT_EQ(plot.settings().symbol, -1);
  EXPECT_EQ(plot.curveSymbol(0), 6);
}

TEST_F(EzPlotTest, ColoursAndTheNegativeColourWarning) {
  EXPECT_NE(reported("color -1").find("WARNING ERROR: INVALID option: The color you picked"), std::string::npos);
  EXPECT_EQ(plot.settings().color, 4);
  // The upper end is not checked here: 20 is stored without a warning although the colour table
  // has 16 entries.
  EXPECT_EQ(reported("color 20"), "");
  EXPECT_EQ(plot.settings().color, 20);
  // "pen" works like "color" for the default. Without a number it stores nothing, so no table is
  // made for curve 2.
  run({"pen 3", "curve 2", "pen"});
  EXPECT_EQ(plot.settings().color, 3);
  EXPECT_EQ(plot.curveColorSlots(), 0);
}

TEST_F(EzPlotTest, TickCommands) {
  const struct {
    const char* command;
    // Sides are 1 for above, 2 for below and 3 for right, with 4 the default of the y axis. A side
    // that does not fit the axis, such as "xticks left", is ignored. Major counts of 2 and 99 are
    // accepted but 1 and 100 are not, while a minor count may be 0. A bare number, as in "xticks
    // 5", changes nothing.
    int xMajor, xMinor, yMajor, yMinor, xSide, ySide;
    bool xLabels, yLabels;
  } cases[] = {
      {"xticks major 1", 10, 4, 8, 4, 2, 4, true, true},
      {"xticks major 100", 10, 4, 8, 4, 2, 4, true, true},
      {"xticks major 99", 99, 4, 8, 4, 2, 4, true, true},
      {"xticks major 5", 5, 4, 8, 4, 2, 4, true, true},
      {"xticks minor 0", 10, 0, 8, 4, 2, 4, true, true},
      {"xticks minor 100", 10, 4, 8, 4, 2, 4, true, true},
      {"xticks left", 10, 4, 8, 4, 2, 4, true, true},
      {"xticks above", 10, 4, 8, 4, 1, 4, true, true},
      {"xticks nolabel", 10, 4, 8, 4, 2, 4, false, true},
      {"xticks 5", 10, 4, 8, 4, 2, 4, true, true},
      {"yticks right", 10, 4, 8, 4, 2, 3, true, true},
      {"yticks below", 10, 4, 8, 4, 2, 4, true, true},
      {"yticks major 2", 10, 4, 2, 4, 2, 4, true, true},
      {"yticks minor 9", 10, 4, 8, 9, 2, 4, true, true},
      {"yticks nolabel", 10, 4, 8, 4, 2, 4, true, false},
  };
  for (const auto& c : cases) {
    EzPlot p;
    EXPECT_TRUE(p.runCommand(c.command));
    const EzPlotSettings& s = p.settings();
    EXPECT_EQ(s.xMajor, c.xMajor) << c.command;
    EXPECT_EQ(s.xMinor, c.xMinor) << c.command;
    EXPECT_EQ(s.yMajor, c.yMajor) << c.command;
    EXPECT_EQ(s.yMinor, c.yMinor) << c.command;
    EXPECT_EQ(s.xTickSide, c.xSide) << c.command;
    EXPECT_EQ(s.yTickSide, c.ySide) << c.command;
    EXPECT_EQ(s.xTickLabels, c.xLabels) << c.command;
    EXPECT_EQ(s.yTickLabels, c.yLabels) << c.command;
  }
  run({"xticks nolabel", "xticks label", "xticks above", "xticks below"});
  EXPECT_TRUE(plot.settings().xTickLabels);
  EXPECT_EQ(plot.settings().xTickSide, 2);
}

TEST_F(EzPlotTest, LimitsCrossingsAndFractionDigits) {
  run({"xmin 2", "xmax 7.5", "ymin -1", "ymax 1", "xcross 3", "lxfrac 2", "lyfrac 0"});
  // The reference is taken once and read again after later commands, so settings() must keep
  // returning the same object.
  const EzPlotSettings& s = plot.settings();
  EXPECT_TRUE(s.xminSet && s.xmaxSet && s.yminSet && s.ymaxSet);
  EXPECT_DOUBLE_EQ(s.xmax, 7.5);
  EXPECT_DOUBLE_EQ(s.ymin, -1);
  EXPECT_TRUE(s.xcrossSet);
  EXPECT_DOUBLE_EQ(s.xcross, 3);
  EXPECT_TRUE(s.lxfracSet && s.lyfracSet);
  EXPECT_EQ(s.lxfrac, 2);
  EXPECT_EQ(s.lyfrac, 0);

  // A limit without a number keeps its old value, and a negative digit count is ignored.
  run({"xmin", "lyfrac -2"});
  EXPECT_TRUE(s.xminSet);
  EXPECT_DOUBLE_EQ(s.xmin, 2);
  EXPECT_TRUE(s.lyfracSet);
  EXPECT_EQ(s.lyfrac, 0);
  // Crossings and digit counts differ from limits here: giving no number switches them back to
  // unset.
  run({"xcross", "lxfrac"});
  EXPECT_FALSE(s.xcrossSet);
  EXPECT_FALSE(s.lxfracSet);
  // Autoscaling drops both limits of its own axis and leaves those of the other alone.
  run({"xautoscale"});
  EXPECT_FALSE(s.xminSet || s.xmaxSet);
  EXPECT_TRUE(s.yminSet && s.ymaxSet);
  run({"yautoscale"});
  EXPECT_FALSE(s.yminSet || s.ymaxSet);
}

TEST_F(EzPlotTest, AxisTypes) {
  // The type codes are 1 for linear, 2 for logarithmic and 3 for no axis, and the last command for
  // an axis wins.
  run({"xlog", "noyaxis"});
  EXPECT_EQ(plot.settings().xAxisType, 2);
  EXPECT_EQ(plot.settings().yAxisType, 3);
  run({"noxaxis", "ylog"});
  EXPECT_EQ(plot.settings().xAxisType, 3);
  EXPECT_EQ(plot.settings().yAxisType, 2);
  run({"xlin", "ylin"});
  EXPECT_EQ(plot.settings().xAxisType, 1);
  EXPECT_EQ(plot.settings().yAxisType, 1);
}

TEST_F(EzPlotTest, LegendBoxPositions) {
  const struct {
    const char* command;
    int position;
    bool warns;
  } cases[] = {{"legendbox OUT", 2, false}, {"legendbox in", 1, false}, {"legendbox no", 3, false},
               {"legendbox none", 3, false}, {"legendbox i", 1, true},  {"legendbox ou", 1, true}};
  for (const auto& c : cases) {
    // Starting every row from "inside" keeps an earlier 2 or 3 from showing through when the row's
    // word is not recognised.
    plot.runCommand("legendbox inside");
    plot.runCommand(c.command);
    EXPECT_EQ(plot.settings().legendPosition, c.position) << c.command;
  }
  std::string out = reported("legendbox i");
  // The abbreviation "i" is refused with a warning that quotes the word.
  EXPECT_NE(out.find("WARNING ERROR: INVALID option: i"), std::string::npos) << out;
}

TEST_F(EzPlotTest, LegendTextsBelongToTheCurrentCurve) {
  // With no curve selected there is no slot to hold the text, and it must not land in the first
  // one.
  run({"legend Curve A"});
  EXPECT_EQ(plot.curveLegend(0), "");
  run({"curve 2", "legend Curve B, second"});
  EXPECT_EQ(plot.curveLegend(1), "Curve B, second");
  EXPECT_EQ(plot.curveLegend(0), "");
}

TEST_F(EzPlotTest, LegendPlacementAndTextSize) {
  const EzPlotSettings& s = plot.settings();
  run({"xlegend 0.9", "ylegend 0"});
  EXPECT_TRUE(s.xlegendSet && s.ylegendSet);
  EXPECT_DOUBLE_EQ(s.xlegend, 0.9);
  // A missing number keeps the placement, but one outside the range switches it off: 0 was
  // accepted for ylegend, 1 is not. The text size below follows the same pattern with 2.
  run({"xlegend", "ylegend 1"});
  EXPECT_TRUE(s.xlegendSet);
  EXPECT_FALSE(s.ylegendSet);
  run({"textsize 0.5"});
  EXPECT_TRUE(s.textsizeSet);
  EXPECT_DOUBLE_EQ(s.textsize, 0.5);
  run({"textsize"});
  EXPECT_TRUE(s.textsizeSet);
  run({"textsize 2"});
  EXPECT_FALSE(s.textsizeSet);
}

TEST_F(EzPlotTest, UnimplementedAndIllegalCommands) {
  // These words are known but do nothing, so they count as commands. Their notice goes to stderr,
  // while the warnings for bad input are captured from stdout.
  for (const char* word : {"data", "black", "every", "major", "no", "xtitle", "Store"}) {
    testing::internal::CaptureStderr();
    EXPECT_TRUE(plot.runCommand(word)) << word;
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Unimplemented EZPLOT command\n") << word;
  }

  bool valid = true;
  std::string out = reported("foo bar", &valid);
  EXPECT_FALSE(valid);
  // The warning quotes the first word alone, not the whole command.
  EXPECT_EQ(out, "WARNING ERROR: Illegal RIRED command: foo\n");
  EXPECT_FALSE(plot.runCommand(""));
  // A leading number is not a command, and the word after it is not tried in its place.
  EXPECT_FALSE(plot.runCommand("12 box"));
  EXPECT_FALSE(plot.settings().box);
}

TEST_F(EzPlotTest, ReplotWithoutAContextDrawsNothing) {
  const double y[] = {1, 2};
  plot.appendCurve(y, 2);
  // "replot" is still a valid command when no context has been remembered; it then has nothing to
  // draw on.
  EXPECT_TRUE(plot.runCommand("replot"));
  EXPECT_EQ(plot.rememberedContext(), nullptr);
}

}  // namespace
