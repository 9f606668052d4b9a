// Road shields: which shield class a road's label text belongs to, and the
// text cut down to what fits the shield style of the road's class.
#pragma once

#include <cstdint>

// The shield styles of one map's road classes (the map's shield style table);
// classes not listed get style 5.
struct kxShieldStyleTable {
  struct Entry {
    int32_t roadClass;
    int32_t style;
  };
  const Entry* entries = nullptr;
  uint32_t count = 0;
  int32_t StyleOf(int32_t roadClass) const;
};

// The style of a road class: 6 for a map without a table (null).
int32_t kxShieldStyleOf(const kxShieldStyleTable* table, int32_t roadClass);

// Rewrites the NUL-terminated text in place by the rule of the class's style.
// 1 when a rule ran (the prefix rule: when it removed something), else 0.
int32_t kxShieldLabelText(const kxShieldStyleTable* table, int32_t roadClass, char* text);

// 0 interstate-like "I-", 1 "S-", 2 "US", 4 numbered road, 5 no shield.
int32_t kxRoadShieldClass(const char* text);
