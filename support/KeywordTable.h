#ifndef SUPPORT_KEYWORDTABLE_H
#define SUPPORT_KEYWORDTABLE_H

#include <string>

// One word of a KeywordTable, stored in lower case.
struct KeywordEntry {
  std::string name;
  int code;
  KeywordEntry* next;
};

// Maps words to integer codes without regard to letter case: a fixed array of
// hash buckets, each a chain of entries, most recently defined first.
class KeywordTable {
 public:
  static const int NUM_BUCKETS = 100;

  KeywordTable();
  ~KeywordTable();
  KeywordTable(const KeywordTable&) = delete;
  KeywordTable& operator=(const KeywordTable&) = delete;

  static int hash(const char* name);
  KeywordEntry* find(const char* name) const;
  void define(const char* name, int code);
  // Empties every bucket without releasing the entries (for a new table).
  void clearAll();
  void releaseAll();

 private:
  KeywordEntry* m_buckets[NUM_BUCKETS];
};

#endif
