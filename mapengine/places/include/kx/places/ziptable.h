// Zip/city table of a place database: rows of four 32-bit words (w1 the
// name's text address; w0 the postcode, as a number or, in the four-field
// form when negative, a packed text address; w2 and w3 two more texts) and
// a text record type holding the texts.
#pragma once

#include <cstdint>

#include "blocks/addressrange.h"
#include "kx/names/collation.h"

class PlaceNameRecord;

// The text reader of the place databases over the text chain; addresses
// whose offset lies beyond a record's 248 text bytes are refused.
class kxCPlaceTextReader : public kxCTextChain {
 public:
  bool ReadText(uint32_t address, char* out, uint32_t size, bool stopAt1 = false,
                bool stopAt3 = false);
};

class ZipCityTbl {
 public:
  // Longest text of a row, terminator included.
  static constexpr uint32_t kTextSize = 462;

  void BindTask(DbTask* task) { m_task = task; }
  // Counts the rows (from the fast cache's entry when one is loaded and
  // `fromFastCache`) and binds the text reader.
  bool Bind(int32_t database, int32_t file, int32_t recordType, int32_t textRecordType,
            bool fourFields, bool fromFastCache = true);
  bool IsBound() const { return m_database >= 0 && m_file >= 0 && m_recordType >= 10000; }
  int32_t RowCount() const { return m_rows; }
  bool ReadRecord(int32_t n, uint32_t out[4]);
  bool ReadText(uint32_t address, char* buffer, uint32_t size);
  bool GetName(int32_t n, PlaceNameRecord* out);
  // Copies the binding; the task stays null until BindTask and Rebind.
  bool CloneFrom(const ZipCityTbl& source);
  // Binds the text reader again on the current task (after a clone).
  bool Rebind();
  bool IsFourFields() const { return m_fourFields; }

  kxCCollation collation;
  uint32_t zipRule = 1;
  uint32_t sortOrder = 0;

 private:
  DbTask* m_task = nullptr;
  int32_t m_database = -1;
  int32_t m_file = -1;
  int32_t m_recordType = -1;
  int32_t m_textRecordType = -1;
  int32_t m_rows = 0;
  bool m_fourFields = false;
  kxCPlaceTextReader m_text;
};

// Postcode numbers of address ranges resolved to the zip/city row's name.
class kxZipPostcodeResolver : public kxIPostcodeResolver {
 public:
  explicit kxZipPostcodeResolver(ZipCityTbl* table) : m_table(table) {}
  bool Resolve(uint32_t postcode, std::string* out) override;

 private:
  ZipCityTbl* m_table;
};
