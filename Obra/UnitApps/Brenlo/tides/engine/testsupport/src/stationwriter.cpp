// Test writers of the tide station files.
#include "tidetest/stationwriter.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>

#include "tides/stationgeo.h"

namespace tidetest {
namespace {
// The low byte goes first whatever the host's own byte order, so the built files are the same on
// each machine: 0x1234 becomes 34 12.
void Put16(Bytes& b, uint16_t v) {
  b.push_back(uint8_t(v));
  b.push_back(uint8_t(v >> 8));
}
void Put32(Bytes& b, uint32_t v) {
  Put16(b, uint16_t(v));
  Put16(b, uint16_t(v >> 16));
}
// Overwrites four bytes that must already be in the buffer. It serves fields whose value is known
// late, such as a block's size, which is first written as 0 and patched once the block is
// complete.
void Set32(Bytes& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (8 * i));
}

// A block: header then entries then any trailing data.
Bytes Block(uint16_t type, uint16_t entrySize, const std::vector<Bytes>& entries,
            const Bytes& tail = {}) {
  // The header takes 12 bytes: total size (4), type (2), a zero word (2), entry size (2), entry
  // count (2). The offsets of the form 12 + entrySize * count used by the callers point at the
  // first tail byte and depend on this layout. Entry lengths are not checked here, so each entry
  // must come with exactly entrySize bytes.
  Bytes b;
  Put32(b, 0);
  Put16(b, type);
  Put16(b, 0);
  Put16(b, entrySize);
  Put16(b, uint16_t(entries.size()));
  for (const Bytes& e : entries) b.insert(b.end(), e.begin(), e.end());
  b.insert(b.end(), tail.begin(), tail.end());
  Set32(b, 0, uint32_t(b.size()));
  return b;
}

std::string Folded(std::string s) {
  // The cast to unsigned char is needed because std::tolower is undefined for negative values,
  // which a plain char above 0x7F can give.
  for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
  return s;
}
}  // namespace

void PutFloat(Bytes& b, float v) {
  // Copies the bit pattern rather than converting the value, so the absent marker also passes
  // through with its four bytes intact.
  uint32_t bits;
  std::memcpy(&bits, &v, 4);
  Put32(b, bits);
}

void PutShort(Bytes& b, int16_t v) { Put16(b, uint16_t(v)); }

// The pattern is a NaN and compares unequal even to itself, so == cannot detect it; test the bits
// or use std::isnan.
float AbsentFloat() {
  float f;
  const uint32_t bits = 0xFFFFFFFFu;
  std::memcpy(&f, &bits, 4);
  return f;
}

HarmonicStation ReadBrandywine(const std::string& folder) {
  return ReadHarmonicStation(folder + "/xtide-20191229-station-8555889-brandywine.txt",
                             folder + "/xtide-20191229-constituents-2016.txt");
}

ConstituentTableSpec RepeatedTable(const HarmonicStation& h, int32_t firstYear, int32_t years) {
  ConstituentTableSpec t;
  t.firstYear = firstYear;
  // The first year is not counted among the further years: 2016 with years = 3 covers 2016 to 2018
  // and stores 2. years must be at least 1, and each constituent then gets exactly the
  // furtherYears + 1 values BuildNavBlu reads.
  t.furtherYears = years - 1;
  t.speeds = h.speeds;
  for (size_t i = 0; i < h.speeds.size(); ++i) {
    t.arguments.push_back(std::vector<float>(size_t(years), h.arguments[i]));
    t.factors.push_back(std::vector<float>(size_t(years), h.factors[i]));
  }
  return t;
}

// Sections point into each other, so they are built in order of need: constants, position index
// and name index first, each noting where a station's entry landed, then the station table that
// stores those places. Offsets count from the start of the section they point into, its 12-byte
// header included; the area sets count from the directory instead.
Bytes BuildNavBlu(const std::vector<StationSpec>& stations, const ConstituentTableSpec& table,
                  const NavBluOptions& options) {
  const uint32_t n = uint32_t(stations.size());
  const uint16_t kEntry = 12;
  // Gives the place of a station's entry in the station table, which keeps the caller's order: k =
  // 2 gives 12 + 24 = 36.
  auto entryOffset = [&](uint32_t k) { return 12 + kEntry * k; };  // station k from 0

  // Constants sections 13 (tides) and 14 (currents): entries then blobs.
  std::vector<uint32_t> constantsEntry(n, 0);
  // Builds one constants section from the stations of one kind that have data, and records in
  // constantsEntry where each entry lies. A station without data keeps 0, which no real entry can
  // have, as entries start at 12.
  auto constants = [&](uint16_t type, int32_t kindCode) {
    std::vector<uint32_t> members;
    for (uint32_t k = 0; k < n; ++k)
      if (stations[k].kindCode == kindCode && !stations[k].data.empty()) members.push_back(k);
    uint32_t blobsAt = 12 + 6 * uint32_t(members.size());
    std::vector<Bytes> entries;
    Bytes blobs;
    // Done for the whole section before a blob is written, so a station may refer to one of its
    // kind that comes later in the list. In SampleStationFile the tides are stations 1, 2, 4 and
    // 5; station 4 is the third member and gets 12 + 6 * 2 = 24.
    for (size_t i = 0; i < members.size(); ++i) constantsEntry[members[i]] = 12 + 6 * uint32_t(i);
    for (uint32_t k : members) {
      const StationSpec& s = stations[k];
      Bytes e;
      Put16(e, s.flags);
      Put32(e, blobsAt + uint32_t(blobs.size()));
      entries.push_back(e);
      uint32_t ref = s.reference > 0 ? constantsEntry[uint32_t(s.reference - 1)] : 0;
      // A current names the section its reference lies in, 14 for another current and 13 for a
      // tide, since the offset that follows could belong to either. Tides write 0 here even when
      // they have a reference.
      Put16(blobs, s.reference > 0 && kindCode == 25
                       ? uint16_t(stations[s.reference - 1].kindCode == 25 ? 14 : 13)
                       : 0);
      Put32(blobs, ref);
      // The length counts the data alone, not the 8 bytes of reference and length before it, and
      // has 16 bits, so a station's data must stay below 65536 bytes.
      Put16(blobs, uint16_t(s.data.size()));
      blobs.insert(blobs.end(), s.data.begin(), s.data.end());
    }
    return Block(type, 6, entries, blobs);
  };
  // Tides first so currents can point at tide references.
  Bytes tides = constants(13, 17);
  Bytes currents = constants(14, 25);

  // Position index sorted by easting.
  std::vector<std::pair<ProjectedPosition, uint32_t>> positions;
  for (uint32_t k = 0; k < n; ++k) {
    ProjectedPosition p;
    ProjectPosition({stations[k].latitude, stations[k].longitude}, &p);
    // The record carries dx and dy, so the index holds the position less these; adding them back
    // gives the projected position.
    p.x -= stations[k].dx;
    p.y -= stations[k].dy;
    positions.push_back({p, k});
  }
  std::stable_sort(positions.begin(), positions.end(),
                   [](auto& a, auto& b) { return a.first.x < b.first.x; });
  std::vector<uint32_t> positionEntry(n);
  std::vector<Bytes> posEntries;
  for (size_t i = 0; i < positions.size(); ++i) {
    Bytes e;
    Put32(e, uint32_t(positions[i].first.x));
    Put32(e, uint32_t(positions[i].first.y));
    Put32(e, entryOffset(positions[i].second));
    // Turns the sort round: the station table is written in station order and needs the sorted
    // place of station k. A station sorted second (i = 1) gets 24.
    positionEntry[positions[i].second] = 12 + kEntry * uint32_t(i);
    posEntries.push_back(e);
  }

  // Name index sorted by folded name, names after the entries.
  std::vector<uint32_t> order(n);
  for (uint32_t k = 0; k < n; ++k) order[k] = k;
  // Sorting on the folded name ignores case; being stable, it leaves equal names in station order,
  // so the output is repeatable.
  std::stable_sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
    return Folded(stations[a].name) < Folded(stations[b].name);
  });
  std::vector<uint32_t> nameEntry(n);
  std::vector<Bytes> nameEntries;
  Bytes names;
  uint32_t namesAt = 12 + kEntry * n;
  for (size_t i = 0; i < order.size(); ++i) {
    uint32_t k = order[i];
    Bytes e;
    Put32(e, namesAt + uint32_t(names.size()));
    // References count from 1 and entries from 0, hence the - 1: reference 1 gives offset 12. 0
    // stands for no reference and cannot be mistaken for an entry.
    Put32(e, stations[k].reference > 0 ? entryOffset(uint32_t(stations[k].reference - 1)) : 0);
    Put32(e, entryOffset(k));
    nameEntry[k] = 12 + kEntry * uint32_t(i);
    nameEntries.push_back(e);
    names.insert(names.end(), stations[k].name.begin(), stations[k].name.end());
    names.push_back(0);
  }

  // Station table: entries, then records, then room so no pair list reaches the end.
  std::vector<Bytes> stationEntries;
  Bytes records;
  uint32_t recordsAt = 12 + kEntry * n;
  for (uint32_t k = 0; k < n; ++k) {
    const StationSpec& s = stations[k];
    Bytes e;
    Put32(e, recordsAt + uint32_t(records.size()));
    Put32(e, positionEntry[k]);
    Put32(e, nameEntry[k]);
    stationEntries.push_back(e);
    const std::vector<uint16_t> noKeys;
    // The option lists may be shorter than the station list; stations beyond their end get no
    // further keys and level 0.
    const std::vector<uint16_t>& keys = k < options.keys.size() ? options.keys[k] : noKeys;
    const uint16_t level = k < options.levels.size() ? options.levels[k] : 0;
    // The kind sits above five level bits: kind 17 with level 0 gives 544, kind 25 gives 800. The
    // mask keeps a larger level from spilling into the kind.
    Put16(records, uint16_t((s.kindCode << 5) | (level & 0x1F)));
    Put16(records, uint16_t(s.dx));
    Put16(records, uint16_t(s.dy));
    bool hasConstants = !s.data.empty();
    // Counts the 6-byte pairs that follow (16-bit key, 32-bit value). The constants pair is
    // written first and must be counted exactly when it is written, or the list would run into the
    // next record.
    Put16(records, uint16_t((hasConstants ? 1 : 0) + keys.size()));
    if (hasConstants) {
      // These ids are resolved through section 11 below, which maps section 13 to id 1 and section
      // 14 to id 2; the two places must agree.
      Put16(records, s.kindCode == 25 ? 2 : 1);  // data-set id
      Put32(records, constantsEntry[k]);
    }
    for (uint16_t key : keys) {
      Put16(records, key);
      Put32(records, 0);
    }
  }
  Put32(records, 0);

  // Constituent table: block 0 and one block a constituent.
  size_t c = table.speeds.size();
  std::vector<Bytes> blocks;
  Bytes head;
  Put32(head, uint32_t(table.firstYear));
  Put32(head, uint32_t(table.furtherYears));
  Put32(head, uint32_t(c));
  blocks.push_back(head);
  // Each block holds the speed, then an argument and factor for each year: three years make 4 + 3
  // * 8 = 28 bytes. Blocks carry no constituent name, so the order of the table is what ties them
  // to the amplitudes and phases in the station data.
  for (size_t i = 0; i < c; ++i) {
    Bytes b;
    PutFloat(b, table.speeds[i]);
    // The bound is inclusive because the first year comes on top of the further ones; furtherYears
    // = 0 still writes one year.
    for (int32_t y = 0; y <= table.furtherYears; ++y) {
      PutFloat(b, table.arguments[i][size_t(y)]);
      PutFloat(b, table.factors[i][size_t(y)]);
    }
    blocks.push_back(b);
  }
  std::vector<Bytes> blockEntries;
  Bytes blockData;
  // Entries here take 8 bytes (number, size, offset), unlike the 12 of the indexes, and block 0
  // has an entry too.
  uint32_t blocksAt = 12 + 8 * uint32_t(blocks.size());
  for (size_t i = 0; i < blocks.size(); ++i) {
    Bytes e;
    Put16(e, uint16_t(i));
    Put16(e, uint16_t(blocks[i].size()));
    Put32(e, blocksAt + uint32_t(blockData.size()));
    blockEntries.push_back(e);
    blockData.insert(blockData.end(), blocks[i].begin(), blocks[i].end());
  }

  auto entry4 = [](uint16_t a, uint16_t b) {
    Bytes e;
    Put16(e, a);
    Put16(e, b);
    return e;
  };
  // Area sets with their tables after the set entries; offsets relative
  // to the directory, whose size is known before the sections.
  const uint32_t directorySize = 12 + 4 * uint32_t(std::max(0, options.directoryEntries));
  // Writes a set of 10-byte entries with the tables behind them. sectionAt must be the section's
  // true distance from the directory, as the stored offsets build on it: with sectionAt 64 and one
  // table of 20 bytes, the table starts at 64 + 12 + 10 = 86 and ends at 106.
  auto set = [](uint16_t type, uint32_t sectionAt, const std::vector<uint16_t>& ids,
                const std::vector<Bytes>& tables, const std::vector<int32_t>& nameAt) {
    uint32_t at = sectionAt + 12 + 10 * uint32_t(ids.size());
    std::vector<Bytes> entries;
    Bytes tail;
    for (size_t i = 0; i < ids.size(); ++i) {
      Bytes e;
      Put16(e, ids[i]);
      uint32_t start = at + uint32_t(tail.size());
      Put32(e, start);
      // nameAt counts from the table's own start and is shifted to the directory here; a negative
      // value means no name, and the end of the table is written instead.
      Put32(e, nameAt[i] >= 0 ? uint32_t(nameAt[i]) + start : start + uint32_t(tables[i].size()));
      entries.push_back(e);
      tail.insert(tail.end(), tables[i].begin(), tables[i].end());
    }
    return Block(type, 10, entries, tail);
  };
  std::vector<uint16_t> textIds;
  std::vector<Bytes> textBlocks;
  std::vector<int32_t> textNames;
  for (const AreaTextTableSpec& t : options.textTables) {
    std::vector<Bytes> entries;
    Bytes texts;
    // Text offsets count from the start of the table's block. The texts "AB" and "C" give 12 + 2 *
    // 2 = 16 for the first and 19 for the second, with a name, if there is one, at 21.
    uint32_t textsAt = 12 + 2 * uint32_t(t.texts.size());
    for (const std::string& text : t.texts) {
      Bytes e;
      Put16(e, uint16_t(textsAt + texts.size()));
      entries.push_back(e);
      texts.insert(texts.end(), text.begin(), text.end());
      texts.push_back(0);
    }
    int32_t nameAt = -1;
    if (!t.name.empty()) {
      nameAt = int32_t(textsAt + texts.size());
      texts.insert(texts.end(), t.name.begin(), t.name.end());
      texts.push_back(0);
    }
    textIds.push_back(t.id);
    textBlocks.push_back(Block(0, 2, entries, texts));
    textNames.push_back(nameAt);
  }
  std::vector<uint16_t> codeIds;
  std::vector<Bytes> codeBlocks;
  for (const AreaCodeTableSpec& t : options.codeTables) {
    std::vector<Bytes> entries;
    for (const auto& [code, data] : t.entries) {
      Bytes e;
      Put16(e, code);
      e.insert(e.end(), data.begin(), data.end());
      // Pads short data with zeros and cuts long data, so each entry has the size declared in the
      // block header. The default size of 4 leaves two bytes of data after the code.
      e.resize(t.entrySize, 0);
      entries.push_back(e);
    }
    codeIds.push_back(t.id);
    codeBlocks.push_back(Block(0, t.entrySize, entries));
  }
  auto areaTable = [](uint16_t type, const std::vector<AreaSpec>& specs) {
    std::vector<Bytes> entries;
    for (const AreaSpec& a : specs) {
      // An 18-byte entry: four zero bytes, the parent key at 4, zeros up to 12, then the code,
      // text and parent indexes at 12, 14 and 16.
      Bytes e(4, 0);
      Put16(e, a.parentKey);
      e.resize(12, 0);
      Put16(e, a.codeIndex);
      Put16(e, a.textIndex);
      Put16(e, a.parentIndex);
      entries.push_back(e);
    }
    return Block(type, 18, entries);
  };
  // The text set is the first section and so starts right where the directory ends, at 12 + 4 * 13
  // = 64 with the default options.
  Bytes textSet = set(2, directorySize, textIds, textBlocks, textNames);
  Bytes unread3 = Block(3, 4, {});
  // The start is the sum of the sections ahead of it. Placing or resizing a section before this
  // one in the list below means changing this sum, or the code tables' offsets go astray.
  Bytes codeSet = set(4, directorySize + uint32_t(textSet.size() + unread3.size()), codeIds,
                      codeBlocks, std::vector<int32_t>(codeIds.size(), -1));
  std::vector<Bytes> sections = {textSet,
                                 unread3,
                                 codeSet,
                                 Block(5, 4, {}),
                                 areaTable(6, options.parentAreas),
                                 areaTable(7, options.areas),
                                 Block(8, kEntry, posEntries),
                                 Block(9, kEntry, nameEntries, names),
                                 Block(10, kEntry, stationEntries, records),
                                 Block(11, 4, {entry4(13, 1), entry4(14, 2)}),
                                 Block(12, 8, blockEntries, blockData),
                                 tides,
                                 currents};
  // Cuts the list from its end: 13 keeps types 2 to 14, 8 keeps types 2 to 9. Counts above 13 add
  // empty sections. The count is clamped as in directorySize, so the area sets' offsets still
  // hold.
  sections.resize(size_t(std::max(0, options.directoryEntries)));

  Bytes file;
  uint32_t d = 0;
  if (!options.headerless) {
    file.assign(58, 0);
    const uint8_t magic[4] = {0x53, 0x97, 0x42, 0x86};
    std::memcpy(file.data() + 4, magic, 4);
    // The option changes just the length the header declares; the header written stays 58 bytes
    // long and the directory offset at 54 stays 58, so a test can make the two disagree.
    file[8] = uint8_t(options.headerLength);
    file[9] = uint8_t(options.headerLength >> 8);
    Set32(file, 54, 58);
    d = 58;
  }
  Bytes directory;
  Put32(directory, 0);
  Put16(directory, 0);
  Put16(directory, 0);
  Put16(directory, 4);
  Put16(directory, uint16_t(sections.size()));
  // Section offsets count from the start of the directory, not of the file, so they are the same
  // with and without the 58-byte header.
  uint32_t at = 12 + 4 * uint32_t(sections.size());
  for (const Bytes& s : sections) {
    Put32(directory, at);
    at += uint32_t(s.size());
  }
  // Covers the directory alone, without the sections that follow it.
  Set32(directory, 0, uint32_t(directory.size()));
  if (options.headerless) Set32(directory, 4, 0x081273ABu);  // the magic in type and reserved
  (void)d;
  file.insert(file.end(), directory.begin(), directory.end());
  for (const Bytes& s : sections) file.insert(file.end(), s.begin(), s.end());
  return file;
}

Bytes BuildNavBl3(const std::vector<std::pair<int32_t, std::vector<int32_t>>>& groups,
                  bool bigEndian) {
  // Nine characters and a zero byte, the same in both byte orders.
  Bytes b = {'V', 'E', 'R', ' ', '0', '1', '.', '0', '0', 0};
  auto word = [&](uint32_t v) {
    if (bigEndian) {
      for (int i = 3; i >= 0; --i) b.push_back(uint8_t(v >> (8 * i)));
    } else {
      Put32(b, v);
    }
  };
  // Each group is a count word, one kind byte and the numbers, without padding, so words can fall
  // on odd offsets. Kind 1 with the number 5 gives, in little-endian order, 01 00 00 00 01 05 00
  // 00 00.
  for (const auto& [kind, numbers] : groups) {
    word(uint32_t(numbers.size()));
    b.push_back(uint8_t(kind));
    for (int32_t s : numbers) word(uint32_t(s));
  }
  return b;
}

// Reports no error: an unreadable station file gives an empty result, and an unreadable
// constituent file gives a name and datum without constituents. Callers that depend on the data
// should check for this.
HarmonicStation ReadHarmonicStation(const std::string& stationFile,
                                    const std::string& constituentFile) {
  HarmonicStation out;
  std::map<std::string, std::vector<float>> table;  // speed, argument, factor
  std::vector<std::string> tableOrder;
  std::ifstream c(constituentFile);
  std::string line;
  while (std::getline(c, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream s(line);
    int index;
    std::string name;
    float speed, arg, factor;
    // The index is read just to get past it; lines that do not hold all five fields are skipped.
    if (s >> index >> name >> speed >> arg >> factor) {
      table[name] = {speed, arg, factor};
      tableOrder.push_back(name);
    }
  }
  std::ifstream st(stationFile);
  std::vector<std::string> body;
  while (std::getline(st, line)) {
    if (line.empty() || line[0] == '#') continue;
    body.push_back(line);
  }
  // name, meridian, datum, then one line a constituent of the table's order.
  if (body.size() < 3) return out;
  out.name = body[0];
  out.datum = std::atof(body[2].c_str());
  // Reads at most as many lines as the table has constituents, so further lines in the station
  // file are ignored.
  for (size_t i = 3; i < body.size() && i - 3 < tableOrder.size(); ++i) {
    std::istringstream s(body[i]);
    std::string name;
    float amplitude = 0, phase = 0;
    s >> name >> amplitude >> phase;
    // Skipping before the first push_back keeps the parallel vectors in step: index i means the
    // same constituent in each of them.
    if (name == "x" || amplitude == 0) continue;
    // Looking up an unknown name adds an empty vector to the map; the size test then drops that
    // constituent.
    const std::vector<float>& t = table[name];
    if (t.size() != 3) continue;
    out.constituents.push_back(name);
    out.amplitudes.push_back(amplitude);
    out.phases.push_back(phase);
    out.speeds.push_back(t[0]);
    out.arguments.push_back(t[1]);
    out.factors.push_back(t[2]);
  }
  return out;
}

Bytes SampleStationFile() {
  HarmonicStation h;
  h.datum = 2.6;
  h.constituents = {"M2", "S2", "K1"};
  h.amplitudes = {2.4f, 0.4f, 0.3f};
  h.phases = {37, 62, 203};
  h.speeds = {28.9841042f, 30.0f, 15.0410686f};
  h.arguments = {210.46f, 0.0f, 7.56f};
  h.factors = {1.0367f, 1.0f, 0.8864f};
  Bytes sub;
  // Two zero shorts and six floats, 28 bytes in all.
  PutShort(sub, 0);
  PutShort(sub, 0);
  for (float v : {30.0f, 0.9f, 0.1f, -20.0f, 1.1f, -0.05f}) PutFloat(sub, v);
  Bytes current = HarmonicCurrentData(h, 300, 120, 0.05f);
  Bytes seasonal = SemidiurnalSeasonalData(0.1f, 20);
  const float times[8] = {0, 360, 0, 360, 10, 20, -15, -5};
  const float corrections[4] = {0.2f, AbsentFloat(), AbsentFloat(), -0.2f};
  // The fourth field is the reference, counted from 1: station 4 is "Seasonal", used by its
  // subordinate and by the tabulated current. Inserting a station ahead of it means renumbering
  // both.
  return BuildNavBlu(
      {{"Harbour", 38.98, -75.11, 17, 0, 0, 0, 1, HarmonicTideData(h)},
       {"Harbour inner", 38.9, -75.1, 17, 1, 0, 0, 1, sub},
       {"Harbour current", 38.95, -75.2, 25, 0, 0, 0, 0, current},
       {"Seasonal", 39, -75, 17, 0, 0, 0, 0x80, seasonal},
       {"Seasonal inner", 39.1, -75, 17, 4, 0, 0, 0x88,
        SeasonalSubordinateData(times, corrections)},
       {"Tabulated", 39.2, -75, 25, 4, 0, 0, 0x20, StreamTableData(0, SampleStream())}},
      RepeatedTable(h, 2016, 3));
}

Bytes SemidiurnalSeasonalData(float quarter, float quarterPhase) {
  // Layout: 16 zero bytes, P1 to P4 at 16, P0 at 32, eight floats of phase and amplitude at 36,
  // four for the quarter-diurnal term at 68 and twelve levels at 84, 132 bytes in all.
  Bytes d(16, 0);
  for (float p : {1.0f, 0.6f, -0.6f, -1.0f}) PutFloat(d, p);
  PutFloat(d, 0);  // P0
  for (float v : {10.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f}) PutFloat(d, v);
  // The phase is stored before the amplitude, the reverse of the parameter order.
  for (float v : {quarterPhase, quarter, 0.0f, 0.0f}) PutFloat(d, v);
  for (int i = 0; i < 12; ++i) PutFloat(d, 0);
  return d;
}

Bytes BuildSeasonalNavBlu(const std::vector<StationSpec>& stations) {
  ConstituentTableSpec table;
  table.firstYear = 2000;
  return BuildNavBlu(stations, table);
}

Bytes SeasonalSubordinateData(const float times[8], const float corrections[4]) {
  // Layout: times and differences at 16, corrections at 48, monthly levels at 64, 112 bytes in
  // all.
  Bytes d(16, 0);
  for (int i = 0; i < 8; ++i) PutFloat(d, times[i]);
  for (int i = 0; i < 4; ++i) PutFloat(d, corrections[i]);
  for (int i = 0; i < 12; ++i) PutFloat(d, 0);
  return d;
}

Bytes StreamTableData(int16_t stationValue, const std::vector<StreamRow>& rows) {
  Bytes d;
  PutShort(d, 0);
  PutShort(d, stationValue);
  PutFloat(d, 0);
  // A row takes 13 bytes without padding, after 8 bytes of head. The row count is not stored, so
  // the caller must pass the full thirteen. Negative hours go out in two's complement: -6 becomes
  // 0xFA.
  for (const StreamRow& r : rows) {
    d.push_back(uint8_t(r.hour));
    PutShort(d, r.direction);
    PutFloat(d, r.spring);
    PutShort(d, 0);
    PutFloat(d, r.neap);
  }
  return d;
}

std::vector<StreamRow> SampleStream() {
  const float spring[13] = {0.2f, 0.8f, 1.4f, 1.8f, 1.4f, 0.8f, 0.2f,
                            0.9f, 1.6f, 2.0f, 1.6f, 0.9f, 0.2f};
  std::vector<StreamRow> rows;
  for (int i = 0; i < 13; ++i) {
    // Row i stands for hour i - 6. The slack at high water (i = 6) already has the ebb direction
    // 270, and the row after it has 280.
    int16_t direction = i < 6 ? 90 : i == 7 ? 280 : 270;
    rows.push_back({int8_t(i - 6), direction, spring[i], spring[i] / 2});
  }
  return rows;
}

Bytes HarmonicCurrentData(const HarmonicStation& h, float flood, float ebb, float mean,
                          float minorScale) {
  // The flood direction lies at 20, the ebb direction at 36, the mean at 40 and the constituent
  // pairs from 44; the resize calls fill the gaps with zeros.
  Bytes d(20, 0);
  PutFloat(d, flood);
  d.resize(36, 0);
  PutFloat(d, ebb);
  PutFloat(d, mean);
  // The pairs carry no constituent id, so the file's constituent table must list the same
  // constituents in the same order, as RepeatedTable does when given the same station.
  for (size_t i = 0; i < h.amplitudes.size(); ++i) {
    PutFloat(d, h.amplitudes[i]);
    PutFloat(d, h.phases[i]);
  }
  if (minorScale <= 0) return d;
  // The second axis repeats the layout from the mean on, with a mean of 0. Three constituents end
  // the first axis at 44 + 24 = 68 and the data at 96.
  PutFloat(d, 0);
  for (size_t i = 0; i < h.amplitudes.size(); ++i) {
    PutFloat(d, h.amplitudes[i] * minorScale);
    // The phase is subtracted in the harmonic sum, so adding 90 degrees makes the minor axis peak
    // a quarter period later. The sum may pass 360 and is not wrapped, which a cosine does not
    // mind.
    PutFloat(d, h.phases[i] + 90);
  }
  return d;
}

Bytes SubordinateCurrentData(const float offsets[6], float flood, float ebb) {
  Bytes d;
  PutShort(d, 0);
  PutShort(d, 0);
  for (int i = 0; i < 6; ++i) PutFloat(d, offsets[i]);
  // The offsets and ratios end at 28; the padding puts the flood direction at 44 and the ebb
  // direction at 60, for 64 bytes in all.
  d.resize(44, 0);
  PutFloat(d, flood);
  d.resize(60, 0);
  PutFloat(d, ebb);
  return d;
}

Bytes HarmonicTideData(const HarmonicStation& s, int16_t timeOffsetMinutes) {
  Bytes d;
  Put16(d, 0);
  // A negative offset keeps its two's complement bits: -30 is stored as 0xFFE2.
  Put16(d, uint16_t(timeOffsetMinutes));
  d.resize(16, 0);
  for (int i = 0; i < 4; ++i) Put32(d, 0xFFFFFFFFu);  // datums absent
  // Lands at 32, after the four datums, with the constituent pairs from 36; they follow the order
  // of the constituent table, as in the current data.
  PutFloat(d, float(s.datum));
  for (size_t i = 0; i < s.amplitudes.size(); ++i) {
    PutFloat(d, s.amplitudes[i]);
    PutFloat(d, s.phases[i]);
  }
  return d;
}

}  // namespace tidetest
