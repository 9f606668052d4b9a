// Route path holder and its serial form; see ovnroutepath.h.
#include "ovnroutepath.h"

#include <cstring>
#include <new>

#include "ce/bytes.h"

namespace {

// Writes one 160-byte end-point block: the raw record, then the set flag at byte 156. GetBlock
// must mirror this layout.
void PutBlock(uint8_t* b, const kxEndPointBlock_t& block) {
  std::memcpy(b, block.m_Record, sizeof block.m_Record);
  ce::put_le32(b + 156, static_cast<uint32_t>(block.m_nSet));
}

void GetBlock(const uint8_t* b, kxEndPointBlock_t* block) {
  std::memcpy(block->m_Record, b, sizeof block->m_Record);
  block->m_nSet = static_cast<int32_t>(ce::get_le32(b + 156));
}

// The manager is tested first because the block pointers stay null when it could not be made.
bool Complete(const kxCDbPathMgr* mgr, const kxEndPointBlock_t* s, const kxEndPointBlock_t* d) {
  return mgr != nullptr && s->m_nSet != 0 && d->m_nSet != 0 && mgr->GetElementCount() > 0;
}

}  // namespace

kxCPathMgrHolder::kxCPathMgrHolder(kxCDbHandle* handle) {
  m_pPathMgr = new (std::nothrow) kxCDbPathMgr(kxCDbHandle::GetEngineInterface(handle));
  if (m_pPathMgr == nullptr) return;
  // The cell stores the list pointer once, and later reads of the items go through it.
  m_ppItemCell = new (std::nothrow) kxCPathItemList*(m_pPathMgr->GetItemList());
  if (m_ppItemCell == nullptr) {
    // Without the cell the holder is of no use, so the manager goes too and IsValid answers false.
    delete m_pPathMgr;
    m_pPathMgr = nullptr;
    return;
  }
  // Both blocks belong to the path manager, which is why the destructor does not delete them.
  m_pStart = m_pPathMgr->GetStartBlock();
  m_pDestination = m_pPathMgr->GetDestinationBlock();
}

kxCPathMgrHolder::~kxCPathMgrHolder() {
  delete m_ppItemCell;
  delete m_pPathMgr;
}

void kxCPathMgrHolder::Rebind(kxCDbHandle* handle) {
  if (m_pPathMgr != nullptr) m_pPathMgr->Rebind(kxCDbHandle::GetEngineInterface(handle));
}

uint32_t kxCPathMgrHolder::GetSerializedSize() const {
  if (!Complete(m_pPathMgr, m_pStart, m_pDestination)) return 0;
  const uint64_t n = static_cast<uint64_t>(m_pPathMgr->GetElementCount());
  // The stored count has 16 bits, so the size uses the same low 16 bits that Serialize writes.
  const uint64_t m = static_cast<uint64_t>((*m_ppItemCell)->Count()) & 0xFFFFu;
  // For two elements and one item: 324 + 4 + 64 + 56 = 448 bytes. The sum is made in 64 bits so
  // that an oversized path gives 0 and not a wrapped size.
  const uint64_t size = OVN_PATH_HEADER_SIZE + 4 + 32 * n + OVN_PATH_ITEM_SIZE * m;
  return size > 0xFFFFFFFFu ? 0 : static_cast<uint32_t>(size);
}

int32_t kxCPathMgrHolder::Serialize(uint8_t* buffer, uint32_t capacity) const {
  const uint32_t size = GetSerializedSize();
  // This check covers every write below, which therefore needs no bounds test of its own.
  if (size == 0 || buffer == nullptr || capacity < size) return 0;
  PutBlock(buffer, *m_pStart);
  PutBlock(buffer + OVN_PATH_BLOCK_SIZE, *m_pDestination);
  const int32_t n = m_pPathMgr->GetElementCount();
  ce::put_le32(buffer + 320, static_cast<uint32_t>(n));
  uint8_t* p = buffer + OVN_PATH_HEADER_SIZE;
  for (int32_t i = 0; i < n; ++i, p += kxSegID_t::kSerialSize) m_pPathMgr->GetElement(i)->Save(p);
  kxCPathItemList* items = *m_ppItemCell;
  const uint16_t m = static_cast<uint16_t>(items->Count());
  ce::put_le16(p, m);
  ce::put_le16(p + 2, 0);
  p += 4;
  for (uint16_t i = 0; i < m; ++i, p += OVN_PATH_ITEM_SIZE) {
    const kxPathElement* item = items->At(i);
    for (int w = 0; w < 14; ++w) ce::put_le32(p + 4 * w, static_cast<uint32_t>(item->words[w]));
  }
  return 1;
}

// Reads everything into local objects first and touches the path manager only in the final
// Restore, so a buffer rejected before that leaves the current path as it was.
int32_t kxCPathMgrHolder::Deserialize(const uint8_t* buffer, uint32_t length) {
  if (buffer == nullptr || length < OVN_PATH_HEADER_SIZE) return 0;
  kxEndPointBlock_t start, destination;
  GetBlock(buffer, &start);
  GetBlock(buffer + OVN_PATH_BLOCK_SIZE, &destination);
  // Sizes in 64 bits: a hostile count must not wrap the checks below.
  const uint64_t n = ce::get_le32(buffer + 320);
  const uint64_t itemsAt = OVN_PATH_HEADER_SIZE + 32 * n;
  // Must come before the item count is read. With n = 2 the items start at 388, so at least 392
  // bytes are needed.
  if (length < itemsAt + 4) return 0;
  const uint32_t mField = ce::get_le32(buffer + itemsAt);
  // Reading all four bytes at once also refuses a form whose two padding bytes are not zero.
  if (mField > 0xFFFFu) return 0;  // 16-bit count, two zero bytes
  const uint64_t m = mField;
  // Bytes after the last item are accepted and ignored.
  if (length < itemsAt + 4 + OVN_PATH_ITEM_SIZE * m) return 0;
  if (n == 0 || n > 0xFFFF) return 0;  // identifier lists count in 16 bits

  kxCSegIDList ids;
  const uint8_t* p = buffer + OVN_PATH_HEADER_SIZE;
  for (uint64_t i = 0; i < n; ++i, p += kxSegID_t::kSerialSize) {
    kxSegID_t id;
    id.Load(p);
    // A list that cannot take another entry ends the read, so a shortened path is never restored.
    if (ids.Add(id) == 0) return 0;
  }
  kxCPathItemList items(10);
  p = buffer + itemsAt + 4;
  for (uint64_t i = 0; i < m; ++i, p += OVN_PATH_ITEM_SIZE) {
    kxPathElement item;
    for (int w = 0; w < 14; ++w) item.words[w] = static_cast<int32_t>(ce::get_le32(p + 4 * w));
    if (!items.Append(item)) return 0;
  }
  if (m_pPathMgr == nullptr || start.m_nSet == 0 || destination.m_nSet == 0) return 0;
  return m_pPathMgr->Restore(start, destination, &ids, &items) != 0 ? 1 : 0;
}

// An existing manager with an empty path gives its own count, so callers can tell that from the -1
// for no manager.
int32_t kxPathGetElementCount(const kxCPathMgrHolder* holder) {
  return holder != nullptr && holder->GetPathMgr() != nullptr
             ? holder->GetPathMgr()->GetElementCount()
             : -1;
}

bool kxPathGetElementInfo(const kxCPathMgrHolder* holder, int32_t index, float* length,
                          float* time) {
  if (holder == nullptr || holder->GetPathMgr() == nullptr) return false;
  return holder->GetPathMgr()->GetElementInfo(index, length, time, true);
}

const kxSegID_t* kxPathGetElement(const kxCPathMgrHolder* holder, int32_t index) {
  return holder != nullptr && holder->GetPathMgr() != nullptr
             ? holder->GetPathMgr()->GetElement(index)
             : nullptr;
}
