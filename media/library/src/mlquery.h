// The query builder: a MediaQuerySpec as the WHERE conditions of a SELECT
// on ORVIK_MEDIA_BASE, appended behind a statement that has its WHERE.
// The name prefix is a bound text (the '?' it adds is the caller's to bind).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "mlfiletypes.h"
#include "mlhandle.h"
#include "mltable.h"

class CMediaQuery : public CMediaLibTable {
 public:
  using CMediaLibTable::CMediaLibTable;

  static void AppendTypeFilter(const MediaQuerySpec& spec, std::u16string& sql);
  // Every other condition; the prefix only with withPrefix 1, its LIKE
  // pattern then added to `texts`. Refills the selected ids.
  void AppendConditions(const MediaQuerySpec& spec, int32_t withPrefix, std::u16string& sql,
                        std::vector<std::u16string>& texts);
  // The condition of one item of a parent handle; false when its type
  // narrows nothing (no parenthesis opened).
  bool AppendSelection(const CMediaLibHandle& parent, int32_t index, bool first,
                       std::u16string& sql);
  // Back by n days, at most one month's worth.
  static void DateMinusDays(MediaDateTime& date, int32_t days);

  // Grouping ids the last conditions named.
  const std::vector<int32_t>& SelectedIds() const { return m_selected; }

 private:
  std::vector<int32_t> m_selected;
};
