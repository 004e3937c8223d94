/*
 * Converts between keywords and their array positions by linear search and a range-checked lookup.
 */
#include "support/NameTable.h"

#include <strings.h>

int name_table_find(const char* const* keywords, int count, const char* text) {
  if (text == nullptr)
    return -1;
  for (int i = 0; i < count; i++)
    if (strcasecmp(keywords[i], text) == 0)
      return i;
  return -1;
}

const char* name_table_entry(const char* const* entries, int count, int id) {
  if (id < 0 || id >= count)
    return "";
  return entries[id];
}

// Positions are the TRACE_ values, so both arrays must keep that order and equal length: "PROJ" is
// found at 3, TRACE_PROJECTIONS.
const char* const s_aszTraceName[] = {"none", "console", "phantom", "proj", "plot", "clipping"};
const char* const s_aszTraceTitle[] = {"None", "Console", "Phantom", "Projections", "Plot", "Clipping"};
const int s_iTraceCount = sizeof(s_aszTraceName) / sizeof(s_aszTraceName[0]);

int trace_name_to_id(const char* name) { return name_table_find(s_aszTraceName, s_iTraceCount, name); }
