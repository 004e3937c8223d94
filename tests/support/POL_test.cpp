/*
 * Exercises a command reader that takes characters from a stack of text and file levels, splits
 * them into tokens, and offers take and match calls on top. scanToken gives the raw tokens, while
 * readToken also skips noise and carries out built-in commands, leaving a current token until it
 * is consumed. Special characters, keywords and noise words belong to the reader and outlast a
 * single input level. Messages are checked by capturing standard output.
 */
#include "support/POL.h"

#include <gtest/gtest.h>

#include <string>

#include "common/TestUtil.h"
#include "support/ErrorReport.h"

namespace {

// A reader reading one text, as the plot engine runs a command.
class POLText : public ::testing::Test {
 protected:
  // Error reporting keeps its state outside the reader, so it is reset on both sides of a test to
  // keep one test's errors from reaching another.
  void SetUp() override { error_report_reset(); }
  void TearDown() override { error_report_reset(); }
  // Each call adds a level on top of those already there, and setInputText fills the level just
  // pushed. Calling load again therefore reads the new text first, without ending the old one.
  void load(const char* text) {
    pol.pushInputSource(POL::I_TEXT);
    pol.setInputText(text);
  }
  POL pol;
};

TEST_F(POLText, NumberTokens) {
  // inum is the value cut toward zero, so -12.5 gives -12, and it is held within 2000000000 either
  // way, as 3e10 shows. A point or an e makes the token real even if the value is whole, as in
  // 1e3. An e with no digits after it stays out of tokstr.
  struct Case {
    const char* text;
    int type;
    double real;
    int integer;
    const char* tokstr;
  } cases[] = {
      {"12", POL::TT_INT, 12, 12, "12"},
      {"12.5", POL::TT_REAL, 12.5, 12, "12.5"},
      {"-12.5", POL::TT_REAL, -12.5, -12, "-12.5"},
      {"1e3", POL::TT_REAL, 1000, 1000, "1e3"},
      {"5e ", POL::TT_REAL, 5, 5, "5"},
      {"-.5", POL::TT_REAL, -0.5, 0, "-.5"},
      {"3e10", POL::TT_REAL, 3e10, 2000000000, "3e10"},
      {"-3e10", POL::TT_REAL, -3e10, -2000000000, "-3e10"},
      {"2.5e-1", POL::TT_REAL, 0.25, 0, "2.5e-1"},
      {"0e400", POL::TT_REAL, 0, 0, "0e400"},
  };
  for (const auto& c : cases) {
    // A fresh reader for each case keeps leftovers, such as the e of "5e ", out of the next one.
    POL p;
    p.pushInputSource(POL::I_TEXT);
    p.setInputText(c.text);
    POL::Token t;
    EXPECT_EQ(c.type, p.scanToken(t)) << c.text;
    EXPECT_DOUBLE_EQ(c.real, t.fnum) << c.text;
    EXPECT_EQ(c.integer, t.inum) << c.text;
    EXPECT_STREQ(c.tokstr, t.tokstr) << c.text;
  }
}

TEST_F(POLText, ExponentWithoutDigitsLeavesTheE) {
  load("5e x");
  POL::Token t;
  EXPECT_EQ(POL::TT_REAL, pol.scanToken(t));
  // The scanner has to look past the e to learn that no digits follow, then give it back, so it
  // starts a token of its own.
  EXPECT_EQ(POL::TT_ALPHA, pol.scanToken(t));
  EXPECT_STREQ("e", t.tokstr);
}

TEST_F(POLText, SignsAndPointsThatStartNoNumber) {
  load("- .x 1x x1 x_y");
  POL::Token t;
  // A sign or point begins a number only if digits follow; here a blank and a letter follow, so
  // each is a token by itself.
  EXPECT_EQ(POL::TT_SPECLCHAR, pol.scanToken(t));
  EXPECT_STREQ("-", t.tokstr);
  EXPECT_EQ(POL::TT_SPECLCHAR, pol.scanToken(t));
  EXPECT_STREQ(".", t.tokstr);
  EXPECT_EQ(POL::TT_ALPHA, pol.scanToken(t));
  EXPECT_STREQ("x", t.tokstr);
  // A digit first makes a number that ends at the letter, so "1x" is two tokens, while "x1" below
  // stays one.
  EXPECT_EQ(POL::TT_INT, pol.scanToken(t));
  EXPECT_EQ(1, t.inum);
  EXPECT_EQ(POL::TT_ALPHA, pol.scanToken(t));
  EXPECT_EQ(POL::TT_ALPNUM, pol.scanToken(t));
  EXPECT_STREQ("x1", t.tokstr);
  // An underscore counts as a letter: the type is TT_ALPHA, not TT_ALPNUM.
  EXPECT_EQ(POL::TT_ALPHA, pol.scanToken(t));
  EXPECT_STREQ("x_y", t.tokstr);
  EXPECT_EQ(POL::TT_EOF, pol.scanToken(t));
}

TEST_F(POLText, LongWordsAreCutAt200WithAMessage) {
  std::string word(250, 'a');
  load(word.c_str());
  POL::Token t;
  testutil::CaptureStdout cap;
  EXPECT_EQ(POL::TT_ALPHA, pol.scanToken(t));
  EXPECT_EQ(std::string(200, 'a'), t.tokstr);
  // Nothing is lost at the cut: 250 characters come back as 200 and then 50.
  EXPECT_EQ(POL::TT_ALPHA, pol.scanToken(t));
  EXPECT_EQ(std::string(50, 'a'), t.tokstr);
  EXPECT_EQ("SEVERE ERROR: POL token too long.\n", cap.finish());

  std::string exact(200, 'b');
  POL p;
  p.pushInputSource(POL::I_TEXT);
  p.setInputText(exact.c_str());
  testutil::CaptureStdout cap2;
  // The message comes on reaching 200 characters, before the end of the word is seen, so a word of
  // exactly that length is reported although it is kept whole.
  EXPECT_EQ(POL::TT_ALPHA, p.scanToken(t));
  EXPECT_EQ(exact, t.tokstr);
  EXPECT_EQ("SEVERE ERROR: POL token too long.\n", cap2.finish());
}

TEST_F(POLText, QuotedTexts) {
  load("\"a\\\"b\" \"open\nnext");
  POL::Token t;
  EXPECT_EQ(POL::TT_STRING, pol.scanToken(t));
  // The backslash keeps the quote from ending the text, and it stays in the token: the reader does
  // not remove escapes.
  EXPECT_STREQ("a\\\"b", t.tokstr);
  testutil::CaptureStdout cap;
  // A line end closes an open quotation with a warning, and reading goes on with the next line.
  EXPECT_EQ(POL::TT_STRING, pol.scanToken(t));
  EXPECT_STREQ("open", t.tokstr);
  EXPECT_EQ("WARNING ERROR: Missing closing delimiter.\n", cap.finish());
  EXPECT_EQ(POL::TT_ALPHA, pol.scanToken(t));
  EXPECT_STREQ("next", t.tokstr);
}

TEST_F(POLText, DelimitedTextLimits) {
  // The limit is 200 characters, but with a backslash in the last place the text grows to 199 + 2
  // = 201, so a buffer for it needs 202 with the terminator.
  const std::string x199(199, 'x'), x200(200, 'x');
  const struct {
    std::string input;
    std::string text;
    std::string report;
    int nextType;
  } cases[] = {
      // The 201st character is lost; the rest is read next.
      {"\"" + x200 + "yz", x200, "SEVERE ERROR: string too long.\n", POL::TT_ALPHA},
      // A backslash as the 200th character keeps its escaped character.
      {"\"" + x199 + "\\q\" 5", x199 + "\\q", "", POL::TT_INT},
      {"\"abc", "abc", "SEVERE ERROR: end of file inside quotation\n", POL::TT_EOF},
  };
  for (const auto& c : cases) {
    POL p;
    p.pushInputSource(POL::I_TEXT);
    p.setInputText(c.input.c_str());
    POL::Token t;
    testutil::CaptureStdout cap;
    EXPECT_EQ(POL::TT_STRING, p.scanToken(t));
    EXPECT_EQ(c.text, t.tokstr);
    EXPECT_EQ(c.report, cap.finish());
    EXPECT_EQ(c.nextType, p.scanToken(t));
    if (c.nextType == POL::TT_ALPHA) {
      EXPECT_STREQ("z", t.tokstr);
    }
  }
}

TEST_F(POLText, CommentContinuationAndTerminalCharacters) {
  int v = 0;
  // The comment character alone is dropped.
  load("# 5");
  EXPECT_TRUE(pol.takeInteger(&v, false, 0, 0));
  EXPECT_EQ(5, v);
  // The continuation character takes the line end with it and is delivered.
  load("&  \n7");
  EXPECT_EQ(POL::TT_SPECLCHAR, pol.readToken());
  EXPECT_STREQ("&", pol.currentToken().tokstr);
  pol.consumeToken();
  EXPECT_TRUE(pol.takeInteger(&v, false, 0, 0));
  EXPECT_EQ(7, v);
  // The terminal character is delivered as a token as well, and the number after it still comes
  // from the same text.
  load("% 6");
  EXPECT_EQ(POL::TT_SPECLCHAR, pol.readToken());
  EXPECT_STREQ("%", pol.currentToken().tokstr);
  pol.consumeToken();
  EXPECT_TRUE(pol.takeInteger(&v, false, 0, 0));
  EXPECT_EQ(6, v);
}

TEST_F(POLText, TerminalCharacterWithEveryLevelInUseKeepsTheLevelBeingRead) {
  testutil::TempDir dir;
  std::string path = dir.file("in.txt");
  testutil::write_file_text(path, "% 5");
  // These levels and the file fill all MAXIN places, so the level that % asks for is refused. The
  // file must stay current after that: the value is 5 from the file, not 7 from the text below it.
  for (int i = 0; i < POL::MAXIN - 1; i++)
    pol.pushInputSource(POL::I_TEXT);
  pol.setInputText(" 7");
  pol.pushInputSource(POL::I_FILE, path.c_str());
  testutil::CaptureStdout cap;
  EXPECT_EQ(POL::TT_SPECLCHAR, pol.readToken());
  pol.consumeToken();
  int v = 0;
  EXPECT_TRUE(pol.takeInteger(&v, false, 0, 0));
  EXPECT_EQ(5, v);
  EXPECT_EQ("SEVERE ERROR: files nested too deeply\n", cap.finish());
}

TEST_F(POLText, NoiseWordsAndCharactersAreSkipped) {
  pol.addNoiseWord("equals");
  pol.addNoiseWord("is");
  pol.addNoiseChar('=');
  pol.addKeyword("xlength", 42);
  // Noise is optional, may come in a row as in "is =", and is passed over between the keyword and
  // its number.
  for (const char* text : {"xlength equals 0.5", "xlength = 0.5", "xlength 0.5", "XLength is = 0.5"}) {
    pol.pushInputSource(POL::I_TEXT);
    pol.setInputText(text);
    char word[POL::MAXTOK + 2];
    int code = 0;
    double v = 0;
    EXPECT_TRUE(pol.takeUserKeyword(word, &code)) << text;
    EXPECT_EQ(42, code);
    EXPECT_TRUE(pol.takeFloat(&v, false, 0, 0)) << text;
    EXPECT_EQ(0.5, v);
    // Popping the level keeps the stack from growing with each text and drops what is left of this
    // one.
    pol.popInputSource();
  }
}

TEST_F(POLText, OnlyNoiseAndNewlinesReadsAsEndOfInput) {
  pol.addNoiseWord("please");
  load("please\n\nplease\n");
  EXPECT_EQ(POL::TT_EOF, pol.readToken());
}

TEST_F(POLText, BuiltinEocCommand) {
  // The comma becomes the end-of-command character. The setting belongs to the reader, so it still
  // holds for the level loaded next, where skipCommand stops after the comma.
  load("!eoc ,");
  EXPECT_EQ(POL::TT_EOF, pol.readToken());
  load("a , b");
  pol.skipCommand();
  EXPECT_TRUE(pol.matchWord("b", 1));

  // A new reader starts from the default character again, and the capitals show that command names
  // ignore case.
  POL upper;
  upper.pushInputSource(POL::I_TEXT);
  // The command's own skip takes the rest of its command, up to the new
  // end-of-command character.
  upper.setInputText("!EOC , x , y");
  EXPECT_TRUE(upper.matchWord("y", 1));
}

TEST_F(POLText, BuiltinCommandErrors) {
  testutil::CaptureStdout cap;
  // The three inputs match the three messages in order: a blank where the command name should be,
  // a letter offered as a special character, and an unknown name.
  load("! eoc ,");
  pol.readToken();
  load("!eoc a");
  pol.readToken();
  load("!bogus x");
  pol.readToken();
  EXPECT_EQ(
      "WARNING ERROR: Error in POL parameter command\n"
      "SEVERE ERROR: POL: Illegal command character\n"
      "WARNING ERROR: POL: Unrecognized command bogus\n",
      cap.finish());
  // The end-of-command character is still ';'.
  load("a ; b");
  pol.skipCommand();
  EXPECT_TRUE(pol.matchWord("b", 1));
}

TEST_F(POLText, DumpShowsTheSpecialCharacters) {
  testutil::CaptureStdout cap;
  load("!dump");
  pol.readToken();
  EXPECT_EQ("eoc = ;  str = \"  com = #  cmd = !  prg = @\ncon = &  out = $  ter = %  inb = [\n", cap.finish());
}

TEST_F(POLText, TakeIntegerWithLimits) {
  // With limits 1 to 6, 9 is lowered to 6, -2 is raised to 1, and 2.9 is cut to 2. The word fails,
  // sets the value to 0 and stays unread, so matchWord still finds it.
  load("9 -2 2.9 word");
  int v = -1;
  EXPECT_TRUE(pol.takeInteger(&v, true, 1, 6));
  EXPECT_EQ(6, v);
  EXPECT_TRUE(pol.takeInteger(&v, true, 1, 6));
  EXPECT_EQ(1, v);
  EXPECT_TRUE(pol.takeInteger(&v, true, 1, 6));
  EXPECT_EQ(2, v);
  EXPECT_FALSE(pol.takeInteger(&v, true, 1, 6));
  EXPECT_EQ(0, v);
  EXPECT_TRUE(pol.matchWord("word", 4));
}

TEST_F(POLText, MatchWordAbbreviations) {
  // Only the first three characters are compared, so a longer word matches too; "al" is too short.
  for (const char* text : {"ALL", "allx"}) {
    POL p;
    p.pushInputSource(POL::I_TEXT);
    p.setInputText(text);
    EXPECT_TRUE(p.matchWord("all", 3)) << text;
  }
  load("al");
  EXPECT_FALSE(pol.matchWord("all", 3));
}

TEST_F(POLText, RestOfLineKeepsCommas) {
  pol.addKeyword("xlabel", 7);
  load("xlabel Detector Position, mm\nnext");
  char word[POL::MAXTOK + 2];
  int code;
  ASSERT_TRUE(pol.takeUserKeyword(word, &code));
  // One more than the limit passed below, for the terminator.
  char line[1025];
  // The blank after the keyword is dropped, and the text stops before the line end.
  EXPECT_TRUE(pol.takeRestOfLine(line, 1024));
  EXPECT_STREQ("Detector Position, mm", line);
}

TEST_F(POLText, OutputCharacterWritesToStandardError) {
  // Text between two output characters goes to standard error and yields no token, so the number
  // is the first thing read.
  load("$hello$ 5");
  testing::internal::CaptureStderr();
  int v = 0;
  EXPECT_TRUE(pol.takeInteger(&v, false, 0, 0));
  EXPECT_EQ("hello", testing::internal::GetCapturedStderr());
  EXPECT_EQ(5, v);
}

TEST_F(POLText, FileLevelsContinueIntoTheLevelBelow) {
  testutil::TempDir dir;
  std::string path = dir.file("in.txt");
  testutil::write_file_text(path, "alpha");
  pol.pushInputSource(POL::I_TEXT);
  pol.setInputText("omega");
  pol.pushInputSource(POL::I_FILE, path.c_str());
  POL::Token t;
  EXPECT_EQ(POL::TT_ALPHA, pol.scanToken(t));
  // No token break of its own between the file's end and the text below.
  EXPECT_STREQ("alphaomega", t.tokstr);
  // End of input is reported only when the lowest level has run out too.
  EXPECT_EQ(POL::TT_EOF, pol.scanToken(t));
}

TEST_F(POLText, FileCommandReadsOnFromTheFileAfterItsFirstCommand) {
  testutil::TempDir dir;
  std::string path = dir.file("cmds.txt");
  testutil::write_file_text(path, "alpha ; beta");
  load(("!file \"" + path + "\"").c_str());
  // The command's own skip reads from the new file through its first ';'.
  EXPECT_TRUE(pol.matchWord("beta", 4));
  EXPECT_EQ(POL::TT_EOF, pol.readToken());
}

TEST_F(POLText, InputErrors) {
  testutil::CaptureStdout cap;
  pol.pushInputSource(POL::I_FILE, "/nonexistent/file");
  // A single nesting message means that only the last of the MAXIN + 1 pushes was refused, so the
  // file that failed to open took up no level.
  for (int i = 0; i < POL::MAXIN + 1; i++)
    pol.pushInputSource(POL::I_TEXT);
  EXPECT_EQ("SEVERE ERROR: can't open file\nSEVERE ERROR: files nested too deeply\n", cap.finish());
}

TEST_F(POLText, PushingASourceDiscardsPushedBackCharacters) {
  load("b");
  pol.unreadChar('a');
  pol.pushInputSource(POL::I_TEXT);
  // The new level has no text, so reading falls through to the one below. Had the pushed-back
  // character survived, 'a' would come first.
  EXPECT_EQ('b', pol.readChar());
}

}  // namespace
