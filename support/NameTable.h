#ifndef SUPPORT_NAMETABLE_H
#define SUPPORT_NAMETABLE_H

// The conversions shared by every keyword table: parallel constant arrays of
// keywords and display titles, indexed by the entry's identifier.

// The index of the first keyword equal to text without regard to ASCII case,
// or -1.
int name_table_find(const char* const* keywords, int count, const char* text);

// The entry at id, or "" when id is outside 0 to count - 1.
const char* name_table_entry(const char* const* entries, int count, int id);

// Trace levels, ordered: components compare the current level with them.
enum {
  TRACE_INVALID = -1,
  TRACE_NONE = 0,
  TRACE_CONSOLE = 1,
  TRACE_PHANTOM = 2,
  TRACE_PROJECTIONS = 3,
  TRACE_PLOT = 4,
  TRACE_CLIPPING = 5,
};

extern const char* const s_aszTraceName[];
extern const char* const s_aszTraceTitle[];
extern const int s_iTraceCount;

int trace_name_to_id(const char* name);

#endif
