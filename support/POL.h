#ifndef SUPPORT_POL_H
#define SUPPORT_POL_H

#include <cstdio>
#include <vector>

#include "support/KeywordTable.h"

// The command-language reader: reads characters from a stack of input sources
// (a text buffer, files, standard input), cuts them into tokens and offers
// typed operations to consume a command. Its own small command language,
// introduced by the command character, changes its special characters,
// switches tracing or reads input from a file.
class POL {
 public:
  // Token types.
  enum {
    TT_STRING = 1,
    TT_INT = 2,
    TT_REAL = 3,
    TT_ALPHA = 4,
    TT_ALPNUM = 5,
    TT_SPECLCHAR = 7,
    TT_EOF = 8,
    TT_NOTWORD = 9,
    TT_USERTOK = 11,
  };
  // Input source kinds of pushInputSource.
  enum { I_TEXT = 1, I_FILE = 2 };

  static const int MAXTOK = 200;
  static const int MAXIN = 8;
  static const int MAXINBUF = 1024;
  static const int MAXNOISECHAR = 20;

  struct Token {
    int ready = 0;
    char tokstr[MAXTOK + 2] = {0};
    int type = 0;
    int code = 0;
    double fnum = 0;
    int inum = 0;
  };

  POL();
  ~POL();
  POL(const POL&) = delete;
  POL& operator=(const POL&) = delete;

  void setDefaults();

  // Setup.
  void addNoiseWord(const char* word);
  void addNoiseChar(int c);
  void addKeyword(const char* word, int code);

  // Input sources.
  void pushInputSource(int kind, const char* name = nullptr);
  void popInputSource();
  void setInputText(const char* text);

  // Characters.
  int readChar();
  void unreadChar(int c);
  int peekChar();

  // Raw tokens.
  int scanToken(Token& token);
  int scanWord(Token& token, int limit = MAXTOK);
  void scanString(Token& token, int delimiter, int limit = MAXTOK);
  int scanNumber(Token& token);

  // The current token.
  int ensureToken();
  void consumeToken();
  int readToken();
  const Token& currentToken() const { return m_token; }

  // Typed operations.
  bool matchWord(const char* word, int n);
  bool takeUserKeyword(char* text, int* code);
  bool takeInteger(int* value, bool limit, int low, int high);
  bool takeFloat(double* value, bool limit, double low, double high);
  void skipCommand();
  bool takeRestOfLine(char* buffer, int n);

  void doPolCommand();

  static int charClass(int c);

 private:
  enum { CC_WORD = 256, CC_DIGIT = 257 };

  bool isTerminator(int c) const;
  bool isNoiseChar(int c) const;
  void skipBlanks();

  Token m_token;
  KeywordTable m_noiseWords;
  KeywordTable m_builtinWords;
  KeywordTable m_userKeywords;

  int m_eoc, m_str, m_com, m_cmd, m_prg, m_con, m_out, m_ter, m_inb;

  int m_noiseChars[MAXNOISECHAR];
  int m_numNoiseChars;
  bool m_trace;
  bool m_nlEoc;

  int m_currentLevel;
  struct Level {
    FILE* fp = nullptr;  // nullptr for a text level
    bool owned = false;  // a file this reader opened (not standard input)
  } m_levels[MAXIN];

  char m_inputBuffer[MAXINBUF + 1];
  int m_inputPos;
  std::vector<int> m_pushback;
};

#endif
