// A media library component for the music views' tests: song records with
// their tag values, and the query results the views open over them (songs
// by title, the now-playing list in its own order, albums, artists and
// genres scoped by the current row of a parent result), with marks, the
// current entry, moved rows, deleted records and the counts record.
#pragma once

#include <algorithm>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "media/medialib.h"
#include "media/uichecklist.h"

namespace musictest {

// Keeps a media library in memory and serves it through a component entry table, each filled slot
// holding a static function that finds its MusicLibrary again from the component pointer. A test
// adds songs, hands Component() to the code under test and afterwards looks at flags, counts and
// playlistCalls. Create turns query words into a stored result, Build works out its rows, and
// later calls name that result by handle. Results hold ids rather than songs, so an added or
// deleted record changes an open result's rows only when Rerun builds them again.
struct Song {
  std::u16string path, title, artist, album, genre, date;
  int32_t track = 0;
};

class MusicLibrary {
 public:
  MusicLibrary() {
    // Every slot is filled before the Set calls, so a call to an entry with no handler answers 3
    // instead of jumping through null.
    for (auto& e : table_) e = reinterpret_cast<SysEntry>(&Unsupported);
    Set(4, &Counts), Set(13, &Create), Set(14, &Release), Set(16, &Count), Set(17, &At);
    Set(18, &Find), Set(19, &SetMark), Set(20, &GetMark), Set(21, &MarkCount);
    Set(22, &MarkList), Set(23, &SetCurrent), Set(24, &GetCurrent), Set(25, &MoveRow);
    Set(26, &Rerun), Set(28, &Delete), Set(29, &SetValue), Set(30, &GetValue);
    Set(35, &GetItemValue), Set(36, &AddToList), Set(37, &RemoveFromList);
    holder_.header.entries = table_;
    holder_.self = this;
  }
  // holder_ points at this object's own table_ and at the object itself; a copy would still lead
  // to the first library.
  MusicLibrary(const MusicLibrary&) = delete;
  MusicLibrary& operator=(const MusicLibrary&) = delete;
  // The pointer is good only while this library lives, and it is what the entry functions expect
  // as their first argument.
  void* Component() { return &holder_; }

  // Ids start at 11 and are never reused, so a deleted song's id cannot come to mean another song.
  int32_t Add(const Song& s) {
    const int32_t id = next_++;
    Record& r = records_[id];
    r.song = s;
    order_.push_back(id);
    counts_[2] += 1;
    return id;
  }
  bool Has(int32_t id) const { return records_.count(id) != 0; }
  // Answers 0 both for a missing record and for a flag never set; Has tells the two apart.
  uint32_t Flag(int32_t id, uint32_t property) const {
    auto it = records_.find(id);
    if (it == records_.end()) return 0;
    auto f = it->second.flags.find(property);
    return f == it->second.flags.end() ? 0 : f->second;
  }
  // Add and Delete keep word 2 equal to the number of records; Counts hands out the whole array.
  uint32_t counts_[kMediaCountWords] = {};
  std::vector<std::string> playlistCalls;
  int32_t deleteFailures = 0;      // the next deletions that fail
  int32_t addsBeforeFailure = -1;  // adds to a list that pass before one fails (-1: all pass)

 private:
  struct Record {
    Song song;
    std::map<uint32_t, uint32_t> flags;
  };
  // The query words are kept so that Rerun can build again. marks and current are positions in
  // rows, not ids, and -1 means no current row.
  struct Result {
    std::vector<uint32_t> query;
    std::vector<std::pair<uint32_t, std::u16string>> scope;
    std::vector<int32_t> rows;
    std::set<int32_t> marks;
    int32_t current = -1;
  };
  static MusicLibrary* Of(void* o) { return static_cast<Holder*>(o)->self; }
  template <class Fn>
  void Set(int n, Fn f) {
    table_[n] = reinterpret_cast<SysEntry>(f);
  }
  // Kind 3 groups by album, 4 by artist and anything else by genre; Build and Create pass only 3
  // to 5.
  static uint32_t GroupProperty(uint32_t kind) {
    return kind == 3 ? 0xDC9A : kind == 4 ? 0xDC46 : 0xDC8C;
  }
  // Points into the record itself, so the result lasts only as long as the record. Null means the
  // property is not one of the texts, which GetValue uses to go on to the track number.
  const std::u16string* Text(const Record& r, uint32_t property) const {
    switch (property) {
      case 0xDC07: return &r.song.path;
      case 0xDC44: return &r.song.title;
      case 0xDC46: return &r.song.artist;
      case 0xDC9A: return &r.song.album;
      case 0xDC8C: return &r.song.genre;
      case 0xDC09: return &r.song.date;
      default: return nullptr;
    }
  }
  // Group rows are ids of their own: one per kind and name.
  int32_t GroupId(uint32_t kind, const std::u16string& name) {
    // The kind is part of the key, so an artist and an album of the same name get different ids.
    // Entries are never removed, so a group keeps its id across results and reruns.
    auto key = std::make_pair(kind, name);
    auto it = groups_.find(key);
    if (it != groups_.end()) return it->second;
    // Taken before the insertion: the first group gets 100000, the second 100001.
    const int32_t id = 100000 + int32_t(groups_.size());
    groups_[key] = id;
    groupNames_[id] = name;
    return id;
  }
  // Every pair must match, and an empty scope lets all songs in. Text is not checked for null
  // because scope properties come only from GroupProperty, and Text knows all three.
  bool InScope(const Record& r, const Result& res) const {
    for (const auto& [property, value] : res.scope)
      if (*Text(r, property) != value) return false;
    return true;
  }
  // Reads the result's old rows before replacing them, so the same code serves a new result and a
  // rerun. A type other than 1 and 3 to 5 ends with no rows.
  void Build(Result& res) {
    const uint32_t type = res.query[3], sort = res.query[16];
    std::vector<int32_t> rows;
    if (type == 1) {
      for (int32_t id : order_) {
        const Record& r = records_[id];
        if (!InScope(r, res)) continue;
        // A flag filter applies only when its query word is 1; with both words set a song needs
        // both flags.
        if (res.query[22] == 1 && !Flag(id, 0xFF07)) continue;
        if (res.query[27] == 1 && !Flag(id, 0xFF08)) continue;
        rows.push_back(id);
      }
      // The sort is stable and compares code units, so equal titles stay in the order they were
      // added. Sorts other than 1, 4 and 7 keep that order throughout.
      if (sort == 1 || sort == 4)
        std::stable_sort(rows.begin(), rows.end(), [&](int32_t a, int32_t b) {
          return records_[a].song.title < records_[b].song.title;
        });
      if (sort == 7) {
        // Its own order: rows that stay keep their places, new ones follow.
        std::vector<int32_t> kept;
        // With old rows 13, 11, 12, song 12 deleted and 14 added, rows holds 11, 13, 14; this pass
        // keeps 13, 11 and the next appends 14. A new result has no old rows and simply takes the
        // order of adding.
        for (int32_t id : res.rows)
          if (std::find(rows.begin(), rows.end(), id) != rows.end()) kept.push_back(id);
        for (int32_t id : rows)
          if (std::find(kept.begin(), kept.end(), id) == kept.end()) kept.push_back(id);
        rows = kept;
      }
    } else if (type >= 3 && type <= 5) {
      // The set gives each name once and in sorted order, however many songs share it.
      std::set<std::u16string> names;
      for (int32_t id : order_)
        if (InScope(records_[id], res)) names.insert(*Text(records_[id], GroupProperty(type)));
      for (const auto& n : names) rows.push_back(GroupId(type, n));
    }
    res.rows = rows;
    if (res.current >= int32_t(rows.size())) res.current = -1;
  }

  static int32_t Unsupported() { return 3; }
  static int32_t Counts(void* o, uint32_t* c) {
    std::memcpy(c, Of(o)->counts_, sizeof Of(o)->counts_);
    return 0;
  }
  static int32_t Create(void* o, intptr_t* out, const uint32_t* q) {
    MusicLibrary* lib = Of(o);
    Result res;
    // Copies 33 words, so the caller's array must have at least that many; Build reads up to word
    // 27.
    res.query.assign(q, q + 33);
    // Scoped by the parent's scope and its current group row.
    if (auto p = lib->results_.find(intptr_t(q[0])); q[0] && p != lib->results_.end()) {
      // Scopes add up: songs opened under an album that was itself opened under an artist must
      // match both. The copy is made now, so moving the parent's current row or releasing the
      // parent later does not change this result.
      res.scope = p->second.scope;
      const uint32_t ptype = p->second.query[3];
      const int32_t cur = p->second.current;
      if (ptype >= 3 && ptype <= 5 && cur >= 0 && size_t(cur) < p->second.rows.size())
        res.scope.push_back({GroupProperty(ptype), lib->groupNames_[p->second.rows[size_t(cur)]]});
    }
    lib->Build(res);
    *out = lib->nextResult_++;
    // Stored only after Build. Handles count up from 500, so 0 in the first query word can stand
    // for no parent.
    lib->results_[*out] = res;
    return 0;
  }
  // The pointer stays valid while other results come and go, since a std::map does not move its
  // elements.
  Result* R(intptr_t r) {
    auto it = results_.find(r);
    return it == results_.end() ? nullptr : &it->second;
  }
  static int32_t Release(void* o, intptr_t r) { return Of(o)->results_.erase(r) ? 0 : 2; }
  static int32_t Count(void* o, intptr_t r, int32_t* n) {
    Result* res = Of(o)->R(r);
    if (!res) return 2;
    *n = int32_t(res->rows.size());
    return 0;
  }
  // Fills the caller's record with the id, then the text: the path for a song row, the name for a
  // group row.
  static int32_t At(void* o, intptr_t r, int32_t pos, uint32_t* rec) {
    MusicLibrary* lib = Of(o);
    Result* res = lib->R(r);
    if (!res || pos < 0 || size_t(pos) >= res->rows.size()) return 2;
    const int32_t id = res->rows[size_t(pos)];
    rec[0] = uint32_t(id);
    // Read in place, as the library copies from its own row. A row whose
    // record went after the result ran reads empty and brings no record
    // back.
    static const std::u16string kNone;
    const std::u16string* found = &kNone;
    if (res->query[3] == 1) {
      if (auto it = lib->records_.find(id); it != lib->records_.end())
        found = &it->second.song.path;
    } else if (auto it = lib->groupNames_.find(id); it != lib->groupNames_.end()) {
      found = &it->second;
    }
    const std::u16string& text = *found;
    auto* t = reinterpret_cast<char16_t*>(reinterpret_cast<uint8_t*>(rec) + 4);
    // At most 63 units and a terminator, 128 bytes after the 4-byte id, so the record needs room
    // for 132 bytes.
    const size_t n = std::min<size_t>(text.size(), 63);
    std::memcpy(t, text.data(), n * 2);
    t[n] = 0;
    return 0;
  }
  // Tells an unknown handle (2) from an id that is not among the rows (3); index is written only
  // on success.
  static int32_t Find(void* o, intptr_t r, int32_t id, int32_t* index) {
    Result* res = Of(o)->R(r);
    if (!res) return 2;
    auto it = std::find(res->rows.begin(), res->rows.end(), id);
    if (it == res->rows.end()) return 3;
    *index = int32_t(it - res->rows.begin());
    return 0;
  }
  static int32_t SetMark(void* o, intptr_t r, int32_t index, int32_t on) {
    Result* res = Of(o)->R(r);
    if (!res || index < 0 || size_t(index) >= res->rows.size()) return 2;
    if (on)
      res->marks.insert(index);
    else
      res->marks.erase(index);
    return 0;
  }
  // No range check here: a position that was never marked reads as 0.
  static int32_t GetMark(void* o, intptr_t r, int32_t index, int32_t* on) {
    Result* res = Of(o)->R(r);
    if (!res) return 2;
    *on = res->marks.count(index) ? 1 : 0;
    return 0;
  }
  static int32_t MarkCount(void* o, intptr_t r, int32_t* n) {
    Result* res = Of(o)->R(r);
    if (!res) return 2;
    *n = int32_t(res->marks.size());
    return 0;
  }
  // Writes positions in ascending order, the set's own, and stops at n. The number written is not
  // reported; MarkCount gives the total.
  static int32_t MarkList(void* o, intptr_t r, int32_t* out, int32_t n) {
    Result* res = Of(o)->R(r);
    if (!res) return 2;
    int32_t i = 0;
    for (int32_t m : res->marks)
      if (i < n) out[i++] = m;
    return 0;
  }
  // Takes the index unchecked, -1 included; Create tests the range before it uses the row.
  static int32_t SetCurrent(void* o, intptr_t r, int32_t index) {
    Result* res = Of(o)->R(r);
    if (!res) return 2;
    res->current = index;
    return 0;
  }
  static int32_t GetCurrent(void* o, intptr_t r, int32_t* index) {
    Result* res = Of(o)->R(r);
    if (!res) return 2;
    *index = res->current;
    return 0;
  }
  // The target is the row's position in the finished list: moving 0 to 2 in a, b, c leaves b, c
  // and then inserts a at the end.
  static int32_t MoveRow(void* o, intptr_t r, int32_t from, int32_t to) {
    Result* res = Of(o)->R(r);
    if (!res) return 2;
    auto& rows = res->rows;
    if (from < 0 || to < 0 || size_t(from) >= rows.size() || size_t(to) >= rows.size()) return 2;
    const int32_t id = rows[size_t(from)];
    rows.erase(rows.begin() + from);
    rows.insert(rows.begin() + to, id);
    return 0;
  }
  // The query argument is ignored and the stored one used. The current entry is kept by position:
  // 2 stays 2 while there are three rows and becomes -1 when only two remain.
  static int32_t Rerun(void* o, intptr_t r, const uint32_t*) {
    Result* res = Of(o)->R(r);
    if (!res) return 2;
    const int32_t current = res->current;
    Of(o)->Build(*res);
    res->current = current < int32_t(res->rows.size()) ? current : -1;
    return 0;
  }
  static int32_t Delete(void* o, int32_t id) {
    MusicLibrary* lib = Of(o);
    // Planned failures come before the lookup, so they use up a count even for an unknown id and
    // remove nothing.
    if (lib->deleteFailures > 0) {
      --lib->deleteFailures;
      return 3;
    }
    if (!lib->records_.erase(id)) return 2;
    // The id must leave order_ too, because Build looks up each id there with operator[], which
    // would create an empty record for it.
    lib->order_.erase(std::remove(lib->order_.begin(), lib->order_.end(), id), lib->order_.end());
    lib->counts_[2] -= 1;
    return 0;
  }
  static int32_t SetValue(void* o, int32_t id, uint32_t property, const void* data, int32_t size) {
    MusicLibrary* lib = Of(o);
    auto it = lib->records_.find(id);
    if (it == lib->records_.end() || !data) return 2;
    if (property == 0xFF07 || property == 0xFF08 || property == 0xFF12) {
      uint32_t v = 0;
      // Takes at most four bytes; a shorter value leaves the rest of the zeroed word at 0.
      std::memcpy(&v, data, size < 4 ? size_t(size) : 4);
      it->second.flags[property] = v;
      return 0;
    }
    return 3;
  }
  // Sizes are in bytes with the terminator: "abc" needs 8. A buffer too small gets 3, with neither
  // text nor size written.
  static int32_t CopyText(const std::u16string& t, void* buffer, int32_t* size) {
    const int32_t bytes = int32_t((t.size() + 1) * 2);
    if (!buffer || !size || *size < bytes) return 3;
    std::memcpy(buffer, t.c_str(), size_t(bytes));
    *size = bytes;
    return 0;
  }
  // Texts and the track number can be read here; the flags SetValue stores answer 3, and tests
  // read them through Flag.
  static int32_t GetValue(void* o, int32_t id, uint32_t property, void* buffer, int32_t* size) {
    MusicLibrary* lib = Of(o);
    auto it = lib->records_.find(id);
    if (it == lib->records_.end()) return 2;
    if (const std::u16string* t = lib->Text(it->second, property))
      return CopyText(*t, buffer, size);
    if (property == 0xDC8B) {
      if (!size || *size < 4) return 3;
      std::memcpy(buffer, &it->second.song.track, 4);
      return 0;
    }
    return 3;
  }
  static int32_t GetItemValue(void* o, int32_t, int32_t id, uint32_t property, void* buffer,
                              int32_t* size) {
    MusicLibrary* lib = Of(o);
    auto it = lib->groupNames_.find(id);
    // Only group ids have an entry here, and they answer with their name to the property that
    // gives a song its path.
    if (it == lib->groupNames_.end() || property != 0xDC07) return 3;
    return CopyText(it->second, buffer, size);
  }
  static int32_t AddToList(void* o, int32_t table, int32_t list, int32_t record) {
    // With addsBeforeFailure at 2, two adds pass and count it down to 0, then each add fails until
    // the test sets it again. A failed add leaves no entry in playlistCalls.
    if (Of(o)->addsBeforeFailure == 0) return 3;
    if (Of(o)->addsBeforeFailure > 0) --Of(o)->addsBeforeFailure;
    Of(o)->playlistCalls.push_back("add " + std::to_string(table) + " " + std::to_string(list) +
                                   " " + std::to_string(record));
    return 0;
  }
  static int32_t RemoveFromList(void* o, int32_t table, int32_t list, int32_t record) {
    Of(o)->playlistCalls.push_back("remove " + std::to_string(table) + " " + std::to_string(list) +
                                   " " + std::to_string(record));
    return 0;
  }

  // The header comes first, so one address serves both as the component and as the Holder that Of
  // casts back to.
  struct Holder {
    SysComponent header;
    MusicLibrary* self;
  } holder_{};
  SysEntry table_[42]{};
  int32_t next_ = 11;
  intptr_t nextResult_ = 500;
  // The order of adding, which the unordered records_ cannot give; Build walks this to get the
  // same rows every time.
  std::vector<int32_t> order_;
  // Found by id in one step, as the library finds a result's row.
  std::unordered_map<int32_t, Record> records_;
  std::map<intptr_t, Result> results_;
  std::map<std::pair<uint32_t, std::u16string>, int32_t> groups_;
  std::map<int32_t, std::u16string> groupNames_;
};

}  // namespace musictest
