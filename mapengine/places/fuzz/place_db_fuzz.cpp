// libFuzzer target: a place database from fuzzed files, opened as the
// external place database and walked: every row of every place table with
// its occurrences and columns, letter ranges, zip/city rows with their
// texts, attribute lists with every item and class. Input: files one after
// another, each a 32-bit little-endian length and the bytes; the first is
// the dictionary "p.dbd", the n-th after it the data file "p.d0n".
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "ce/bytes.h"
#include "dbwriter/placedb_writer.h"
#include "kx/places/externaldb.h"
#include "kxtest/engineheap.h"
#include "trek_fuzz_seeds.h"

namespace {

// Bounds the files taken from an input as well as the leftovers removed: the dictionary and up to
// eleven data files.
constexpr int kMaxFiles = 12;

// Created once per process; the process id keeps parallel fuzzing processes out of each other's
// files. The result ends in a slash, so callers append names directly.
std::string Folder() {
  static const std::string dir = [] {
    auto d = std::filesystem::temp_directory_path() / ("placedb_fuzz_" + std::to_string(getpid()));
    std::filesystem::create_directories(d);
    return d.string() + "/";
  }();
  return dir;
}

// 1 gives "p.d01" and 11 gives "p.d11".
std::string FileName(int i) {
  if (i == 0) return "p.dbd";
  char ext[8];
  std::snprintf(ext, sizeof ext, ".d%02d", i);
  return std::string("p") + ext;
}

// Low byte first: Le(300, 4) is 2C 01 00 00. `n` may be at most 4, since a shift by 32 or more is
// undefined for a 32-bit value.
dbw::Bytes Le(uint32_t v, size_t n) {
  dbw::Bytes b(n, 0);
  for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(v >> (8 * i));
  return b;
}

// A layer of three names with occurrences and a zip and attribute link, a
// zip group, an attribute group and a second layer, packed as the input.
void WriteSeeds(trek_fuzz::Seeds& seeds) {
  dbw::PlaceDbWriter w;
  dbw::PlaceLayerGroup cities;
  // The `row` lambda below must fill the columns in this order with 4, 6 and 4 bytes.
  cities.columns = {{'l', 4, 4}, {'c', 6, 0}, {'l', 4, 4}};
  std::array<uint32_t, 39> letters{};
  letters[12] = 1;
  letters[13] = 2;
  cities.texts.SetLetterIndex(letters);
  // Texts are added before the rows because the rows store the values that Add returns.
  const uint32_t alba = cities.texts.Add("ALBA");
  const uint32_t brin = cities.texts.Add("BRIN");
  cities.occurrences = {{100, 1}, {101, 2}};
  dbw::PlaceAttributeGroup attrs;
  const uint32_t depth = attrs.texts.Add("Depth");
  attrs.types = {{depth, 0x4222}};
  const uint32_t list = attrs.values.AddBytes({0, 0x01, 0x2C, 0xFF});
  auto row = [&](uint32_t name, int32_t word, int16_t count, uint32_t zip) {
    dbw::PlaceIndexRow r{name, word, count, 1, {}};
    r.columns = {Le(zip, 4), dbw::Bytes(6, 'A'), Le(list, 4)};
    return r;
  };
  // Two kinds of row: one with count 0 and the word 7, one whose count 2 equals the number of
  // occurrences given above.
  cities.rows = {row(alba, 7, 0, 1), row(brin, 0, 2, 2)};
  w.AddPlaceLayer(cities);
  dbw::PlaceZipGroup zip;
  const uint32_t town = zip.texts.Add("SPRINGFIELD\x04SPRINGS");
  const uint32_t alt = zip.texts.Add("ALT");
  zip.rows = {{501, town, alt, 0}, {0xFFFFFFFFu, town, 0, 0}};
  w.AddZip(zip);
  w.AddAttributes(attrs);
  dbw::PlaceLayerGroup streets;
  streets.rows = {{streets.texts.Add("MAIN ST"), 55, 0, 0, {}}};
  w.AddPlaceLayer(streets);
  const std::string dir = Folder() + "seed/";
  std::filesystem::create_directories(dir);
  if (!w.Write(dir, "p")) return;
  dbw::Bytes input;
  // Stops at the first missing file, because the target names files by their position in the input
  // and a gap would shift all later ones.
  for (int i = 0; i < kMaxFiles; ++i) {
    std::ifstream in(dir + FileName(i), std::ios::binary);
    if (!in) break;
    const dbw::Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const dbw::Bytes size = Le(static_cast<uint32_t>(bytes.size()), 4);
    input.insert(input.end(), size.begin(), size.end());
    input.insert(input.end(), bytes.begin(), bytes.end());
  }
  std::filesystem::remove_all(dir);
  seeds.add(input);
}

// Results are dropped; the calls matter only for the reading code they run. Expects a database
// that passed IsValidate.
void Walk(ExternalDBase& db) {
  char name[44];
  std::vector<kxOccurrence_t> occurrences;
  for (uint16_t t = 0; t < db.PlaceTableCount(); ++t) {
    MainLayRecord* table = db.GetPlaceTable(t);
    if (!table) continue;
    // The row count comes from fuzzed data, so the cap keeps a huge one from making a single input
    // slow.
    const int32_t rows = table->RowCount() < 64 ? table->RowCount() : 64;
    // Runs from 0 to one past the count so that the edges of the row range are tried too: 3 rows
    // give the calls 0 to 4, 200 rows 0 to 65.
    for (int32_t r = 0; r <= rows + 1; ++r) {
      // GetColumnText takes no row number, so it is called only after a successful ReadRow.
      if (table->ReadRow(r, name, &occurrences, true))
        for (int32_t c = 0; c < table->ColumnCount(); ++c) (void)table->GetColumnText(c);
      // Reads the same row by the second path, entry first and then its occurrences.
      kxPlaceEntry_t entry;
      if (table->ReadRowRecord(r, &entry)) table->GetOccurrences(entry, &occurrences);
    }
    kxLetterRange_t ranges[kxLetterClassCount];
    table->GetLetterRanges(ranges);
    int32_t status = 0;
    table->FindName("BR", &status);
  }
  for (uint16_t k = 0; k < db.DatabaseCount(); ++k) {
    if (ZipCityTbl* zip = db.GetZipTable(k)) {
      uint32_t fields[4];
      char text[ZipCityTbl::kTextSize];
      const int32_t rows = zip->RowCount() < 64 ? zip->RowCount() : 64;
      for (int32_t r = 0; r <= rows + 1; ++r)
        if (zip->ReadRecord(r, fields))
          for (uint32_t f : fields) zip->ReadText(f, text, sizeof text);
    }
    if (AddFieldsDiversity* a = db.GetAddFields(k)) {
      // A point of interest's attributes as its detail page shows them:
      // labels, value texts, types, each class's text and the address
      // range classes.
      char text[128];
      std::vector<kxRangeAttribute> range;
      // List positions from the very start to far outside any input of at most 1 MiB, up to the
      // largest 32-bit value.
      for (uint32_t at : {0u, 1u, 4u, 250u, 1u << 24, 0xFFFFFFFFu}) {
        if (a->ReadAttributes(at))
          for (int32_t i = 0; i <= a->ItemCount(); ++i) {
            (void)a->GetLabel(i);
            (void)a->GetValueText(i);
            (void)a->GetItem(i);
            (void)a->GetTypeCode(i);
          }
        // Takes the position itself, so it runs even when ReadAttributes refused it.
        for (int32_t attrClass = 0; attrClass <= 15; ++attrClass)
          a->GetAttributeText(at, attrClass, text, sizeof text);
        a->ReadRangeAttributes(at, &range);
      }
    }
  }
}

}  // namespace

TREK_FUZZ_SEEDS(WriteSeeds)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Set up on the first input and never freed, because the engine heap lies in this memory for all
  // later inputs.
  static std::vector<uint8_t>* region = [] {
    auto* r = new std::vector<uint8_t>(8u << 20);
    kxtest::UseEngineHeap(*r);
    return r;
  }();
  (void)region;
  if (size > (1u << 20)) return 0;
  size_t at = 0;
  int files = 0;
  // A tail of one to three bytes cannot hold a length and is ignored.
  for (; files < kMaxFiles && at + 4 <= size; ++files) {
    const size_t n = ce::get_le32(data + at);
    at += 4;
    // Comparing with the bytes left, rather than adding `n` to `at`, cannot overflow. A length of
    // 0 is accepted and writes an empty file.
    if (n > size - at) return 0;
    std::ofstream out(Folder() + FileName(files), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data + at), static_cast<std::streamsize>(n));
    at += n;
  }
  // Files left by an earlier, longer input would otherwise be opened with this one, and a finding
  // could not be repeated from its input alone.
  for (int i = files; i < kMaxFiles; ++i) std::filesystem::remove(Folder() + FileName(i));
  if (files == 0) return 0;

  // The settings fit the seed database: its columns 0 and 2 hold the zip row and the attribute
  // list, and place tables 0 and 1 are its cities and streets.
  kxPlaceDbSource_t source;
  source.config.zip.table = 1;
  source.config.zip.links = {{0, 0}};
  source.config.marine.table = 2;
  source.config.marine.links = {{0, 2}};
  kxCPlaceLayerGroup groups[2];
  groups[0].dbIndex = 0;
  groups[0].placeTable = 0;
  groups[0].layerId = 7;
  groups[0].SetMembers({0, 1, 2}, {10, 20, 30});
  groups[1].dbIndex = 0;
  groups[1].placeTable = 1;
  groups[1].layerId = 7;
  kxPlaceLayerRef_t layers[2] = {{0, 0}, {1, 0}};
  const std::string names = Folder() + "p";
  auto db = std::make_unique<ExternalDBase>(names.c_str(), layers, 2, groups, 2, &source, nullptr);
  // A database that fails validation is only constructed and destroyed.
  if (db->IsValidate()) Walk(*db);
  return 0;
}
