/*
 * Turns characters from a stack of input levels into tokens. readChar serves pushed-back
 * characters first, then the level on top; scanToken and its helpers cut raw tokens, and readToken
 * drops noise, carries out embedded commands and recognises user keywords, leaving the result in
 * m_token. matchWord and the take operations for keywords and numbers look at that token through
 * ensureToken and use it up only when they accept it, so a caller can try several in turn. A level
 * must be pushed before anything can be read.
 */
#include "support/POL.h"

#include <cmath>
#include <cstring>
#include <strings.h>

#include "support/ErrorReport.h"

namespace {

enum {
  PC_EOC = 1,
  PC_STR,
  PC_COM,
  PC_CMD,
  PC_PRG,
  PC_CON,
  PC_OUT,
  PC_TER,
  PC_INB,
  PC_NL_EOC,
  PC_NL_NEOC,
  PC_TRON,
  PC_TROFF,
  PC_FILE,
  PC_DUMP,
};

const struct {
  const char* word;
  int code;
} kBuiltinWords[] = {
    {"eoc", PC_EOC},       {"str", PC_STR},         {"com", PC_COM},   {"cmd", PC_CMD},
    {"prg", PC_PRG},       {"con", PC_CON},         {"out", PC_OUT},   {"ter", PC_TER},
    {"inb", PC_INB},       {"nl_eoc", PC_NL_EOC},   {"nl_neoc", PC_NL_NEOC},
    {"tron", PC_TRON},     {"troff", PC_TROFF},     {"file", PC_FILE}, {"dump", PC_DUMP},
};

// Bound for a token's integer value, within the range of a 32-bit int: 3e9 gives 2000000000 in
// inum, while fnum keeps 3e9.
const int kIntLimit = 2000000000;

bool is_digit(int c) { return c >= '0' && c <= '9'; }

}  // namespace

// The two class codes, 256 and 257, lie above every byte value, so any other character, and the
// end mark -1, can be returned as itself without a clash.
int POL::charClass(int c) {
  if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_')
    return CC_WORD;
  if (is_digit(c))
    return CC_DIGIT;
  return c;
}

POL::POL() : m_trace(false), m_currentLevel(-1), m_inputPos(0) {
  m_inputBuffer[0] = '\0';
  setDefaults();
}

POL::~POL() {
  // Files this reader opened are closed here too, so none outlives it.
  for (int i = 0; i <= m_currentLevel; i++)
    if (m_levels[i].owned)
      fclose(m_levels[i].fp);
}

// Restores the special characters and empties the noise characters, but leaves noise words, user
// keywords, tracing and the input levels alone. Calling it again is harmless to m_builtinWords,
// because define overwrites existing words.
void POL::setDefaults() {
  m_eoc = ';';
  m_str = '"';
  m_com = '#';
  m_cmd = '!';
  m_prg = '@';
  m_con = '&';
  m_out = '$';
  m_ter = '%';
  m_inb = '[';
  m_nlEoc = true;
  m_numNoiseChars = 0;
  for (const auto& w : kBuiltinWords)
    m_builtinWords.define(w.word, w.code);
  m_token.ready = 0;
}

void POL::addNoiseWord(const char* word) { m_noiseWords.define(word, 0); }

void POL::addNoiseChar(int c) {
  // Characters beyond the first MAXNOISECHAR are ignored without a report.
  if (m_numNoiseChars < MAXNOISECHAR)
    m_noiseChars[m_numNoiseChars++] = c;
}

void POL::addKeyword(const char* word, int code) { m_userKeywords.define(word, code); }

void POL::pushInputSource(int kind, const char* name) {
  if (m_currentLevel + 1 >= MAXIN) {
    error_report(ERR_SEVERE, "files nested too deeply");
    return;
  }
  // Pushed-back characters belong to the source being left and would otherwise be read ahead of
  // the new one.
  m_pushback.clear();
  Level level;
  if (kind == I_FILE) {
    if (name == nullptr || *name == '\0') {
      // Standard input is not marked as owned, so neither popInputSource nor the destructor closes
      // it.
      level.fp = stdin;
    } else {
      level.fp = fopen(name, "r");
      if (level.fp == nullptr) {
        error_report(ERR_SEVERE, "can't open file");
        return;
      }
      level.owned = true;
    }
  }
  // The level goes on the stack only after its file has opened, so a failed open leaves the
  // current source on top.
  m_levels[++m_currentLevel] = level;
}

void POL::popInputSource() {
  if (m_currentLevel < 0)
    return;
  Level& level = m_levels[m_currentLevel];
  if (level.owned)
    fclose(level.fp);
  level = Level();
  --m_currentLevel;
}

// Replaces the text but pushes no level: it is read while a level without a file is on top. Text
// beyond MAXINBUF (1024) characters is cut.
void POL::setInputText(const char* text) {
  m_pushback.clear();
  size_t n = strlen(text);
  if (n > static_cast<size_t>(MAXINBUF))
    n = MAXINBUF;
  memcpy(m_inputBuffer, text, n);
  m_inputBuffer[n] = '\0';
  m_inputPos = 0;
}

// Returns the next byte as 0 to 255, or -1 at the end. A file that runs out is popped and reading
// goes on in the level below, so callers do not see the change. A text level stays in place at its
// end, ready for setInputText to refill it.
int POL::readChar() {
  for (;;) {
    if (m_currentLevel < 0)
      return -1;
    if (!m_pushback.empty()) {
      int c = m_pushback.back();
      m_pushback.pop_back();
      return c;
    }
    Level& level = m_levels[m_currentLevel];
    if (level.fp == nullptr) {
      if (m_inputBuffer[m_inputPos] == '\0')
        return -1;
      // Without the cast, a byte of 0xFF could come out as -1 where char is signed and be taken
      // for the end of input.
      return static_cast<unsigned char>(m_inputBuffer[m_inputPos++]);
    }
    int c = fgetc(level.fp);
    if (c != EOF)
      return c;
    popInputSource();
  }
}

// Pushed-back characters return last in, first out, so several must be pushed in reverse of their
// reading order.
void POL::unreadChar(int c) { m_pushback.push_back(c); }

int POL::peekChar() {
  int c = readChar();
  unreadChar(c);
  return c;
}

void POL::skipBlanks() {
  int c;
  while ((c = readChar()) == ' ' || c == '\t') {
  }
  unreadChar(c);
}

// Cuts one raw token, with no regard to noise, keywords or commands; readToken adds those. The
// tests run in order: a letter or underscore starts a word before the string delimiter is
// considered, and that delimiter wins over a number.
int POL::scanToken(Token& token) {
  skipBlanks();
  int c = peekChar();
  int type;
  if (charClass(c) == CC_WORD) {
    type = scanWord(token);
  } else if (c == m_str) {
    readChar();
    scanString(token, m_str);
    type = TT_STRING;
  } else if (is_digit(c) || c == '+' || c == '-' || c == '.') {
    type = scanNumber(token);
  } else if (c == -1) {
    token.tokstr[0] = '\0';
    type = TT_EOF;
  } else {
    readChar();
    token.tokstr[0] = static_cast<char>(c);
    token.tokstr[1] = '\0';
    type = TT_SPECLCHAR;
  }
  token.type = type;
  token.ready = 1;
  // Clears the values left by an earlier number, since callers reuse the same token.
  if (type != TT_INT && type != TT_REAL) {
    token.fnum = 0;
    token.inum = 0;
  }
  return type;
}

int POL::scanWord(Token& token, int limit) {
  if (charClass(peekChar()) != CC_WORD) {
    token.tokstr[0] = '\0';
    return TT_NOTWORD;
  }
  int n = 0;
  bool digit = false;
  for (;;) {
    int c = readChar();
    int cls = charClass(c);
    if (cls != CC_WORD && cls != CC_DIGIT) {
      unreadChar(c);
      break;
    }
    token.tokstr[n++] = static_cast<char>(c);
    digit = digit || cls == CC_DIGIT;
    // At the limit the word is cut, and the characters after it stay in the input for the next
    // token.
    if (n == limit) {
      error_report(ERR_SEVERE, "POL token too long.");
      break;
    }
  }
  token.tokstr[n] = '\0';
  return digit ? TT_ALPNUM : TT_ALPHA;
}

// The opening delimiter must already have been read. The closing one is consumed but not stored.
void POL::scanString(Token& token, int delimiter, int limit) {
  int n = 0;
  for (;;) {
    int c = readChar();
    if (c == delimiter)
      break;
    if (c == '\n') {
      error_report(ERR_WARNING, "Missing closing delimiter.");
      break;
    }
    if (c == -1) {
      error_report(ERR_SEVERE, "end of file inside quotation");
      unreadChar(-1);
      break;
    }
    if (n >= limit) {
      error_report(ERR_SEVERE, "string too long.");
      break;
    }
    token.tokstr[n++] = static_cast<char>(c);
    // The backslash is kept in the text and the next character is stored untested, so an escaped
    // delimiter does not end the string. Such a pair can pass the limit by one: with n at 199 it
    // fills 199 and 200, and the terminator goes to 201, the last element of tokstr.
    if (c == '\\') {
      int escaped = readChar();
      if (escaped == -1) {
        error_report(ERR_SEVERE, "end of file inside quotation");
        unreadChar(-1);
        break;
      }
      token.tokstr[n++] = static_cast<char>(escaped);
    }
  }
  token.tokstr[n] = '\0';
}

int POL::scanNumber(Token& token) {
  int n = 0;
  // Digits beyond MAXTOK are left out of the text but still count towards the value.
  auto store = [&](int c) {
    if (n < MAXTOK)
      token.tokstr[n++] = static_cast<char>(c);
  };
  double sign = 1;
  int c = peekChar();
  if (c == '-' || c == '+') {
    readChar();
    store(c);
    if (c == '-')
      sign = -1;
    // A sign starts a number only if a digit, or a point and a digit, follows. "-.5" goes on as a
    // number, while "-x" gives the special character "-" and leaves "x" unread. Peeking before
    // next is pushed back keeps the two characters in order.
    int next = readChar();
    int after = next;
    if (next == '.') {
      after = peekChar();
    }
    unreadChar(next);
    if (!is_digit(after)) {
      token.tokstr[n] = '\0';
      return TT_SPECLCHAR;
    }
  } else if (c == '.') {
    readChar();
    int next = peekChar();
    if (!is_digit(next)) {
      token.tokstr[0] = '.';
      token.tokstr[1] = '\0';
      return TT_SPECLCHAR;
    }
    unreadChar('.');
  }

  double whole = 0;
  while (is_digit(c = readChar())) {
    store(c);
    whole = whole * 10 + (c - '0');
  }
  double value;
  int type;
  // A point or an exponent letter leads to the real branch, so "5" is TT_INT but "5." is TT_REAL.
  if (c != '.' && c != 'e' && c != 'E') {
    unreadChar(c);
    value = sign * whole;
    type = TT_INT;
  } else {
    double fraction = 0;
    if (c == '.') {
      store(c);
      double scale = 10;
      while (is_digit(c = readChar())) {
        store(c);
        fraction += (c - '0') / scale;
        scale *= 10;
      }
    }
    double exponent = 0;
    double expSign = 1;
    if (c == 'e' || c == 'E') {
      // The letter belongs to the number only when a sign or digit follows it. In "2em" it is
      // pushed back, giving the real number 2 and then the word "em".
      int after = peekChar();
      if (after == '+' || after == '-' || is_digit(after)) {
        store(c);
        if (after == '+' || after == '-') {
          readChar();
          store(after);
          if (after == '-')
            expSign = -1;
        }
        while (is_digit(c = readChar())) {
          store(c);
          exponent = exponent * 10 + (c - '0');
        }
        unreadChar(c);
      } else {
        unreadChar('e');
      }
    } else {
      unreadChar(c);
    }
    // A zero stays zero whatever its exponent: 0e400 is not zero times
    // infinity.
    const double mantissa = whole + fraction;
    // For "-2.5e1" the sign is -1, the mantissa 2 + 0.5 and the exponent 1, which gives -25.
    value = mantissa == 0 ? sign * 0.0 : sign * std::pow(10.0, expSign * exponent) * mantissa;
    type = TT_REAL;
  }
  token.tokstr[n] = '\0';
  token.fnum = value;
  // NaN has to be tested first: it fails both range comparisons and would reach the cast to int,
  // which is undefined for it.
  if (std::isnan(value))
    token.inum = 0;
  else if (value < -kIntLimit)
    token.inum = -kIntLimit;
  else if (value > kIntLimit)
    token.inum = kIntLimit;
  else
    token.inum = static_cast<int>(value);
  return type;
}

bool POL::isNoiseChar(int c) const {
  for (int i = 0; i < m_numNoiseChars; i++)
    if (m_noiseChars[i] == c)
      return true;
  return false;
}

bool POL::isTerminator(int c) const { return c == m_eoc || (m_nlEoc && c == '\n'); }

int POL::ensureToken() {
  // An end-of-input token is kept only while the input is still at its end. After setInputText
  // supplies new text, the next call reads from it.
  if (!m_token.ready || (m_token.type == TT_EOF && peekChar() != -1))
    readToken();
  return m_token.type;
}

void POL::consumeToken() {
  if (!m_token.ready)
    readToken();
  m_token.ready = 0;
}

// Loops until a token is worth delivering; each continue discards what was just scanned.
int POL::readToken() {
  m_token.ready = 0;
  for (;;) {
    int type = scanToken(m_token);
    if (type == TT_SPECLCHAR) {
      // Matches the unsigned values of readChar, which the special characters are compared with as
      // int.
      int c = static_cast<unsigned char>(m_token.tokstr[0]);
      if (isNoiseChar(c) || c == '\n')
        continue;
      if (c == m_cmd) {
        doPolCommand();
        continue;
      }
      // A comment character is dropped by itself; the words after it are
      // read as tokens.
      if (c == m_com)
        continue;
      if (c == m_out) {
        // m_token serves only as a buffer here: the text up to the next m_out goes to standard
        // error, and the next pass overwrites it.
        scanString(m_token, m_out);
        fputs(m_token.tokstr, stderr);
        continue;
      }
      if (c == m_con) {
        // Blanks and one newline after the continuation character are swallowed, then the
        // character itself is delivered. Unlike the terminal character, it still passes through
        // the word lookups below.
        skipBlanks();
        int next = readChar();
        if (next != '\n')
          unreadChar(next);
        m_token.tokstr[0] = static_cast<char>(c);
        m_token.tokstr[1] = '\0';
        m_token.type = TT_SPECLCHAR;
        m_token.ready = 1;
      } else if (c == m_ter) {
        // The terminal character switches to standard input and straight
        // back, and is delivered as it is. When the levels are all in use the
        // switch fails, and the level being read must stay.
        const int level = m_currentLevel;
        pushInputSource(I_FILE, "");
        if (m_currentLevel > level)
          popInputSource();
        m_token.code = 0;
        return type;
      }
    }
    // Noise is tested first, so a word in both tables is dropped and not delivered as a keyword.
    // Both lookups go by text alone, whatever the token's type.
    if (m_noiseWords.find(m_token.tokstr) != nullptr)
      continue;
    if (KeywordEntry* e = m_userKeywords.find(m_token.tokstr)) {
      m_token.type = TT_USERTOK;
      m_token.code = e->code;
    } else {
      m_token.code = 0;
    }
    if (m_trace)
      error_report(ERR_TRACE, "POL read token '%s', type = %d\n", m_token.tokstr, m_token.type);
    return m_token.type;
  }
}

// Compares at most n characters, so a small n accepts abbreviations: with "phantom" and 4, "PHAN"
// and "phantoms" match but "pha" does not. A token that does not match stays current.
bool POL::matchWord(const char* word, int n) {
  ensureToken();
  if (m_trace)
    error_report(ERR_TRACE, "POL matching current token %s against word %s\n", m_token.tokstr, word);
  if (strncasecmp(m_token.tokstr, word, n) == 0) {
    consumeToken();
    return true;
  }
  return false;
}

bool POL::takeUserKeyword(char* text, int* code) {
  ensureToken();
  if (m_trace)
    error_report(ERR_TRACE, "POL checking if current token '%s' is user defined\n", m_token.tokstr);
  if (m_token.type == TT_USERTOK) {
    *code = m_token.code;
    // text needs room for a whole tokstr, up to MAXTOK + 2 = 202 bytes.
    strcpy(text, m_token.tokstr);
    consumeToken();
    return true;
  }
  *code = 0;
  return false;
}

namespace {

template <class T>
T clamp_to(T v, bool limit, T low, T high) {
  if (limit) {
    if (v < low)
      return low;
    if (v > high)
      return high;
  }
  return v;
}

}  // namespace

// A real number is accepted too and loses its fraction: "2.7" gives 2. With limit set, 15 in the
// range 0 to 10 gives 10. Any other token sets value to 0 and stays current.
bool POL::takeInteger(int* value, bool limit, int low, int high) {
  ensureToken();
  if (m_trace)
    error_report(ERR_TRACE, "POL checking if current token %s is an integer\n", m_token.tokstr);
  if (m_token.type != TT_INT && m_token.type != TT_REAL) {
    *value = 0;
    return false;
  }
  *value = clamp_to(m_token.inum, limit, low, high);
  consumeToken();
  return true;
}

// Whole numbers pass as well, because scanNumber fills fnum for both number types.
bool POL::takeFloat(double* value, bool limit, double low, double high) {
  ensureToken();
  if (m_trace)
    error_report(ERR_TRACE, "POL checking if current token %s is an floating point number\n", m_token.tokstr);
  if (m_token.type != TT_INT && m_token.type != TT_REAL) {
    *value = 0;
    return false;
  }
  *value = clamp_to(m_token.fnum, limit, low, high);
  consumeToken();
  return true;
}

void POL::skipCommand() {
  for (;;) {
    int type = ensureToken();
    if (type == TT_EOF)
      break;
    if (type == TT_SPECLCHAR && isTerminator(static_cast<unsigned char>(m_token.tokstr[0])))
      break;
    consumeToken();
  }
  // Uses up the terminator too, so the next token read begins the following command.
  consumeToken();
}

// Works on characters, not tokens, so a token already read is not part of the result. buffer needs
// n + 1 bytes. An empty line gives true and an empty text; only the end of input gives false. The
// newline is left unread.
bool POL::takeRestOfLine(char* buffer, int n) {
  skipBlanks();
  if (peekChar() == -1) {
    buffer[0] = '\0';
    return false;
  }
  int len = 0;
  while (len < n) {
    int c = readChar();
    if (c == '\n' || c == -1) {
      unreadChar(c);
      break;
    }
    buffer[len++] = static_cast<char>(c);
  }
  buffer[len] = '\0';
  return true;
}

void POL::doPolCommand() {
  // Local tokens are used because m_token still holds the command character, which skipCommand
  // discards first.
  Token word;
  if (scanWord(word) == TT_NOTWORD) {
    error_report(ERR_WARNING, "Error in POL parameter command");
    skipCommand();
    return;
  }
  KeywordEntry* entry = m_builtinWords.find(word.tokstr);
  if (entry == nullptr) {
    error_report(ERR_WARNING, "POL: Unrecognized command %s", word.tokstr);
    skipCommand();
    return;
  }
  int code = entry->code;
  if (code >= PC_EOC && code <= PC_INB) {
    Token ch;
    if (scanToken(ch) != TT_SPECLCHAR) {
      error_report(ERR_SEVERE, "POL: Illegal command character");
      return;
    }
    int c = static_cast<unsigned char>(ch.tokstr[0]);
    // Indexed by code, so this list must keep the order of PC_EOC to PC_INB: PC_COM is 3, giving
    // index 2, m_com.
    int* const targets[] = {&m_eoc, &m_str, &m_com, &m_cmd, &m_prg, &m_con, &m_out, &m_ter, &m_inb};
    *targets[code - PC_EOC] = c;
  } else {
    switch (code) {
      case PC_NL_EOC: m_nlEoc = true; break;
      case PC_NL_NEOC: m_nlEoc = false; break;
      case PC_TRON: m_trace = true; break;
      case PC_TROFF: m_trace = false; break;
      case PC_DUMP:
        printf("eoc = %c  str = %c  com = %c  cmd = %c  prg = %c\n", m_eoc, m_str, m_com, m_cmd, m_prg);
        printf("con = %c  out = %c  ter = %c  inb = %c\n", m_con, m_out, m_ter, m_inb);
        break;
      case PC_FILE: {
        Token name;
        // An unquoted name ends at the first character that is not a letter, digit or underscore,
        // so data.txt has to be given as a string.
        scanToken(name);
        pushInputSource(I_FILE, name.tokstr);
        break;
      }
    }
  }
  skipCommand();
}
