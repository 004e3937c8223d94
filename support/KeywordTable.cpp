/*
 * Keeps words folded to lower ASCII case in chained hash buckets. Lookup and insertion choose the
 * chain through the same hash, and the table owns its entries until releaseAll deletes them.
 */
#include "support/KeywordTable.h"

#include <cstring>

namespace {

char lower_ascii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

KeywordTable::KeywordTable() { clearAll(); }

KeywordTable::~KeywordTable() { releaseAll(); }

// Folding before summing puts every spelling of a word in one bucket: "eoc" and "EOC" both give
// 101 + 111 + 99 = 311, bucket 11.
int KeywordTable::hash(const char* name) {
  unsigned int sum = 0;
  for (const char* p = name; *p; ++p)
    sum += static_cast<unsigned char>(lower_ascii(*p));
  return static_cast<int>(sum % NUM_BUCKETS);
}

KeywordEntry* KeywordTable::find(const char* name) const {
  size_t len = strlen(name);
  for (KeywordEntry* e = m_buckets[hash(name)]; e != nullptr; e = e->next) {
    if (e->name.size() != len)
      continue;
    size_t i = 0;
    while (i < len && e->name[i] == lower_ascii(name[i]))
      ++i;
    if (i == len)
      return e;
  }
  return nullptr;
}

void KeywordTable::define(const char* name, int code) {
  // A repeated word gets its code replaced in place, so no chain holds duplicates.
  if (KeywordEntry* e = find(name)) {
    e->code = code;
    return;
  }
  std::string lowered(name);
  for (char& c : lowered)
    c = lower_ascii(c);
  int bucket = hash(name);
  m_buckets[bucket] = new KeywordEntry{lowered, code, m_buckets[bucket]};
}

void KeywordTable::clearAll() {
  for (int i = 0; i < NUM_BUCKETS; i++)
    m_buckets[i] = nullptr;
}

void KeywordTable::releaseAll() {
  for (int i = 0; i < NUM_BUCKETS; i++) {
    KeywordEntry* e = m_buckets[i];
    while (e != nullptr) {
      KeywordEntry* next = e->next;
      delete e;
      e = next;
    }
    m_buckets[i] = nullptr;
  }
}
