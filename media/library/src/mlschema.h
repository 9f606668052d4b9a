// Schema version 4 of the catalogue: 12 tables, 25 indexes, 4 triggers.
#pragma once

#include <cstdint>

#include "mltable.h"

constexpr int32_t kSchemaTables = 12;
constexpr int32_t kSchemaIndexes = 25;
constexpr int32_t kSchemaTriggers = 4;

class CSchemaTable : public CMediaLibTable {
 public:
  using CMediaLibTable::CMediaLibTable;
  // Creates every table, index and trigger unless ORVIK_FOLDER exists;
  // each statement's failure is ignored. 0, or 4 without a buffer.
  int32_t CreateSchema();
  // Statements run by the last CreateSchema (the lookup not counted).
  int32_t Created() const { return m_created; }

 private:
  int32_t m_created = 0;
};
