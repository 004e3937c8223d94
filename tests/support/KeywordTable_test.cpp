/*
 * Exercises a case-insensitive table from keyword to integer code, from defining and finding
 * entries to hashing and releasing them. Each test builds its own table, so no entry carries over.
 */
#include "support/KeywordTable.h"

#include <gtest/gtest.h>

namespace {

TEST(KeywordTable, FindIgnoresCaseAndStoresLowerCase) {
  KeywordTable t;
  t.define("Title", 5);
  for (const char* probe : {"title", "TITLE", "Title"}) {
    KeywordEntry* e = t.find(probe);
    ASSERT_NE(nullptr, e) << probe;
    EXPECT_EQ(5, e->code);
    EXPECT_EQ("title", e->name);
  }
  EXPECT_EQ(nullptr, t.find("titl"));
  EXPECT_EQ(nullptr, t.find("titles"));
}

TEST(KeywordTable, RedefiningReplacesTheCode) {
  KeywordTable t;
  t.define("xlabel", 1);
  t.define("XLABEL", 2);
  KeywordEntry* e = t.find("xlabel");
  ASSERT_NE(nullptr, e);
  EXPECT_EQ(2, e->code);
  // The second define must leave no other entry chained behind this one, or the bucket would hold
  // a stale code.
  EXPECT_EQ(nullptr, e->next);
}

TEST(KeywordTable, AnagramsShareABucketAndKeepTheirCodes) {
  EXPECT_EQ(KeywordTable::hash("ab"), KeywordTable::hash("ba"));
  // In ASCII 97 + 98 = 195, so the hash is 95. A sum ignores order, so "ba" collides and find has
  // to compare names within the bucket.
  EXPECT_EQ(('a' + 'b') % 100, KeywordTable::hash("AB"));
  KeywordTable t;
  t.define("ab", 1);
  t.define("ba", 2);
  EXPECT_EQ(1, t.find("ab")->code);
  EXPECT_EQ(2, t.find("ba")->code);
}

TEST(KeywordTable, EmptyTableAndEmptyText) {
  KeywordTable t;
  EXPECT_EQ(nullptr, t.find("x"));
  EXPECT_EQ(nullptr, t.find(""));
  EXPECT_EQ(0, KeywordTable::hash(""));
  t.define("", 9);
  ASSERT_NE(nullptr, t.find(""));
  EXPECT_EQ(9, t.find("")->code);
}

TEST(KeywordTable, ReleaseAllEmptiesAndTheTableIsReusable) {
  KeywordTable t;
  t.define("one", 1);
  t.define("two", 2);
  t.releaseAll();
  EXPECT_EQ(nullptr, t.find("one"));
  EXPECT_EQ(nullptr, t.find("two"));
  t.define("one", 3);
  EXPECT_EQ(3, t.find("one")->code);
}

}  // namespace
