/*
 * Keeps the decoded points, name references and attributes of recently used road lines, with the
 * packed segments they are cut into. Entries sit in a fixed array and form a circle whose head is
 * the most recently used; once the array is full, a new line takes over the tail. Find only
 * provides the slot, which EnsureLine or EnsureLineFrom then fills, and GetPackedSegments adds the
 * list. Points and lists handed out still belong to the entry, so they must not be kept across
 * later lookups that may release or reuse it.
 */
#include "kx/network/shapecache.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "ce/bytes.h"
#include "kx/core/growarray.h"
#include "kx/core/mapcoords.h"
#include "kx/core/mapcontext.h"
#include "kx/decoders/linedecoders.h"
#include "kx/layers/decoder.h"

// Drops the point range and direction, so that segments of one line share one cache entry.
kxLineKey kxSegLineKey(const kxSegID_t& id) {
  kxLineKey k;
  k.map = static_cast<uint8_t>(id.MapNumber());
  k.level = static_cast<uint8_t>(id.MapLevel());
  k.id = static_cast<int32_t>(id.m_nFeature);
  k.part = id.m_nPart;
  return k;
}

kxCShapeCache::~kxCShapeCache() { ReleaseAll(); }

void kxCShapeCache::MoveToFront(kxCShapeEntry* e) {
  // With the circle A, B, C and head A, moving C gives C, A, B. Unlinking comes first: if e is the
  // tail, the head's prev must already point to B when e is inserted.
  if (e == m_pHead) return;
  // Unlink, then insert before the head (the circle's tail), and make it head.
  e->prev->next = e->next;
  e->next->prev = e->prev;
  e->next = m_pHead;
  e->prev = m_pHead->prev;
  m_pHead->prev->next = e;
  m_pHead->prev = e;
  m_pHead = e;
}

// Unlike Find, this neither changes the order of use nor claims a slot.
const kxCShapeEntry* kxCShapeCache::Peek(const kxLineKey& key) const {
  for (uint16_t i = 0; i < m_nCount; ++i)
    if (m_Entries[i].key == key) return &m_Entries[i];
  return nullptr;
}

// The entry returned may still be empty: for a new key only the key is set, and null points mean
// that the line is not loaded.
kxCShapeEntry* kxCShapeCache::Find(const kxLineKey& key) {
  if (m_pHead && m_pHead->key == key) return m_pHead;
  if (m_pHead) {
    for (kxCShapeEntry* e = m_pHead->next; e != m_pHead; e = e->next) {
      if (e->key == key) {
        MoveToFront(e);
        return e;
      }
    }
  }
  kxCShapeEntry* e;
  if (m_nCount < kEntries) {
    e = &m_Entries[m_nCount++];
    if (!m_pHead) {
      e->next = e->prev = e;
    } else {
      e->next = m_pHead;
      e->prev = m_pHead->prev;
      m_pHead->prev->next = e;
      m_pHead->prev = e;
    }
    m_pHead = e;
  } else {
    e = m_pHead->prev;  // least recently used
    // The old line must go before the key changes, or its points would be served under the new
    // key.
    ReleaseLine(e);
    MoveToFront(e);
  }
  e->key = key;
  return e;
}

// A failed decode leaves the entry empty but in place, so the next request tries again.
int32_t kxCShapeCache::EnsureLine(const kxLineKey& key, kxCShapeEntry* entry) {
  if (!entry) return 0;
  if (entry->points) return 1;
  kxRoadLine line;
  if (!m_pData || !m_pData->DecodeLine(key, &line)) {
    ReleaseLine(entry);
    return 0;
  }
  entry->points = line.points;  // taken over, not copied
  entry->count = line.count;
  entry->nameRef = line.nameRef;
  entry->word = 0;
  std::memcpy(entry->attributes, line.attributes, sizeof entry->attributes);
  return 1;
}

// Fills the entry from a decoder that has already finished a line, sparing a second decode. Points
// already held win, and the decoder is then not looked at.
int32_t kxCShapeCache::EnsureLineFrom(const kxLineKey& key, const kxCRecordDecoder* decoder) {
  kxCShapeEntry* e = Find(key);
  if (!e) return 0;
  if (e->points) return 1;
  if (!decoder || decoder->recordType != 13 || decoder->state != kxDecodeDone || decoder->error)
    return 0;
  const auto* d = static_cast<const kxCLineDecoder*>(decoder);
  // The decoder's points may be its layer's scratch: the entry keeps a copy.
  auto* points = new (std::nothrow) kxIntPoint_t[d->pointCount ? d->pointCount : 1];
  if (!points) return 0;
  std::copy(d->points, d->points + d->pointCount, points);
  e->points = points;
  e->count = d->pointCount;
  e->nameRef = d->labelRef;
  e->word = 0;
  std::memset(e->attributes, 0, sizeof e->attributes);
  e->attributes[0] = d->classByte;
  return 1;
}

int32_t kxCShapeCache::GetLineData(const kxLineKey& key, kxLineData* out) {
  kxCShapeEntry* e = Find(key);
  if (!EnsureLine(key, e)) return 0;
  out->nameRef = e->nameRef;
  out->count = e->count;
  out->points = e->points;
  out->word = e->word;
  std::memcpy(out->attributes, e->attributes, sizeof out->attributes);
  return 1;
}

int32_t kxCShapeCache::GetSegmentLine(const kxSegID_t& id, kxLineData* out) {
  if (!id.IsValid()) return 0;
  return GetLineData(kxSegLineKey(id), out);
}

const kxPackedList* kxCShapeCache::GetPackedSegments(const kxLineKey& key, uint16_t level) {
  const kxIMapContext* c = kxGetMapContext();
  if (!c || key.map >= c->MapCount() || level >= c->LevelCount(key.map)) return nullptr;
  const int32_t kind = c->MapKind(key.map);
  // One level applies to all maps of kind 1, with -1 before the first request. Going from level 2
  // to 3 drops the lists of all their lines, not just this one.
  if (kind == 1 && m_nLevel != -1 && level != m_nLevel) {
    // Packed lists of levelled maps depend on the level; the lines stay.
    for (uint16_t i = 0; i < m_nCount; ++i)
      if (c->MapKind(m_Entries[i].key.map) == 1) DropPacked(&m_Entries[i]);
  }
  if (kind == 1) m_nLevel = static_cast<int16_t>(level);
  kxCShapeEntry* e = Find(key);
  if (!EnsureLine(key, e)) return nullptr;
  if (e->packed) return e->packed;
  auto* list = new kxPackedList;
  bool ok = false;
  if (kind == 1) {
    kxLineData line;
    line.nameRef = e->nameRef;
    line.count = e->count;
    line.points = e->points;
    ok = m_pBuilder && m_pBuilder->BuildPackedFromNetwork(key, line, level, list);
  } else if (kind == 2) {
    std::vector<kxPackedPiece> pieces;
    ok = m_pData->PiecesOfLine(key, &pieces, nullptr);
    for (size_t i = 0; ok && i < pieces.size(); ++i) {
      const kxPackedPiece& p = pieces[i];
      const uint16_t expected = list->empty() ? 0 : kxPackedEnd(list->back());
      // Pieces must start at point 0 and join without gaps: 0 to 4 then 4 to 9 passes, 0 to 4 then
      // 5 to 9 fails the whole line.
      if (p.to >= e->count || p.from >= p.to || p.from != expected) {
        ok = false;
        break;
      }
      kxSegID_t s = kxMakeSegment(key.map, key.level, key.id, key.part, p.from, p.to);
      // The road class takes bits 10 to 12 of the class word: class 5 adds 0x1400.
      s.m_nClassWord = static_cast<uint16_t>(s.m_nClassWord | (p.roadClass & 7) << 10);
      kxSegSetOneWay(&s, p.oneWay);
      kxSegSetSource(&s, kxSegSourcePacked);
      if (p.from == 0) s.m_nFlags |= kxSegFlagFirst;
      if (p.to + 1u == e->count) s.m_nFlags |= kxSegFlagLast;
      kxPackedSegment packed;
      kxPackSegment(s, &packed);
      list->push_back(packed);
      // The pieces end at the line's last point.
      if (p.to + 1u == e->count) break;
    }
  }
  // A failure, including a map of any other kind, also releases the line, so points handed out for
  // it earlier become invalid.
  if (!ok) {
    delete list;
    ReleaseLine(e);
    return nullptr;
  }
  e->packed = list;
  return list;
}

// Empties the entry but leaves it linked with its key. The pointers are reset, so releasing twice
// does no harm.
void kxCShapeCache::ReleaseLine(kxCShapeEntry* entry) {
  delete[] entry->points;
  entry->points = nullptr;
  entry->nameRef = -1;
  entry->count = 0;
  DropPacked(entry);
}

void kxCShapeCache::DropPacked(kxCShapeEntry* entry) {
  delete entry->packed;
  entry->packed = nullptr;
}

void kxCShapeCache::ReleaseAll() {
  for (uint16_t i = 0; i < m_nCount; ++i) ReleaseLine(&m_Entries[i]);
}

// Writes id, part, map and level at offsets 0, 4, 8 and 9, in little-endian order. The unused
// bytes are zeroed, so equal keys give equal bytes.
void kxPutLineRecordRef(const kxLineKey& key, uint8_t out[12]) {
  ce::put_le32(out, static_cast<uint32_t>(key.id));
  ce::put_le16(out + 4, static_cast<uint16_t>(key.part));
  ce::put_le16(out + 6, 0);
  out[8] = key.map;
  out[9] = key.level;
  out[10] = out[11] = 0;
}

kxLineKey kxGetLineRecordRef(const uint8_t ref[12]) {
  kxLineKey k;
  k.id = static_cast<int32_t>(ce::get_le32(ref));
  // The part regains its sign through the cast: -1 is stored as 0xFFFF and read back as -1.
  k.part = static_cast<int16_t>(ce::get_le16(ref + 4));
  k.map = ref[8];
  k.level = ref[9];
  return k;
}

kxCDbShapeStore::kxCDbShapeStore(kxIRoadData* data) : m_Cache(data) {
  // The candidates' array: C runtime heap, growable, 100 references, then 10 more at a time.
  static kxCRuntimeAllocator runtime;
  m_pArray = new (std::nothrow) kxCGrowArray(1, &runtime);
  if (!m_pArray) return;
  if (!m_pArray->Init(kxCCandidateList::kElementSize, 100 * kxCCandidateList::kElementSize,
                      10 * kxCCandidateList::kElementSize, 0)) {
    m_pArray->FreeData();
    delete m_pArray;
    m_pArray = nullptr;
    return;
  }
  m_pCandidates = kxCCandidateList::Create(0, m_pArray, 0);
}

kxCDbShapeStore::~kxCDbShapeStore() {
  m_Cache.ReleaseAll();
  // The list was created over the array, so it is destroyed before the array's data is freed.
  if (m_pCandidates) kxCElementList::Destroy(m_pCandidates);
  if (m_pArray) {
    m_pArray->FreeData();
    delete m_pArray;
  }
}
