// Layout reader over the compiled tables.
#include "ui/layoutreader.h"

#include <algorithm>
#include <cstring>

#include "ce/bytes.h"

// Walks screens, nested control lists and record bodies in the layout tables, keeping a cursor of
// current descriptor, node and record. Construction sorts the caller's tag and screen tables in
// place, because the lookups are binary searches, and the reader keeps pointers into them. A
// caller selects a screen, steps with NextRecord, then copies the stepped record's body with
// ReadBody; EnterList and LeaveList bracket a nested list. The free functions at the end work on
// the tables without a reader and take notebook pages out in place.
LayoutReader::LayoutReader(LayoutTables* tables, const ScreenDescriptor* root)
    : m_tables(tables), m_root(root) {
  if (!m_tables) return;
  std::stable_sort(m_tables->tags.begin(), m_tables->tags.end(),
                   [](const LayoutTagEntry& a, const LayoutTagEntry& b) { return a.tag < b.tag; });
  // Equal ids keep their table order, so a lookup of a duplicated id returns the entry listed
  // first.
  std::stable_sort(
      m_tables->screens.begin(), m_tables->screens.end(),
      [](const LayoutScreenEntry& a, const LayoutScreenEntry& b) { return a.id < b.id; });
}

const ScreenDescriptor* LayoutReader::FindInTable(int16_t id) const {
  if (!m_tables) return nullptr;
  auto it = std::lower_bound(m_tables->screens.begin(), m_tables->screens.end(), id,
                             [](const LayoutScreenEntry& e, int16_t v) { return e.id < v; });
  // The search stops at the first id not below the wanted one, so equality must still be tested:
  // asking for 30 among 23, 40, 50 lands on 40 and gives null.
  return it != m_tables->screens.end() && it->id == id ? it->descriptor : nullptr;
}

const LayoutTagEntry* LayoutReader::FindTag(uint32_t tag) const {
  if (!m_tables) return nullptr;
  auto it = std::lower_bound(m_tables->tags.begin(), m_tables->tags.end(), tag,
                             [](const LayoutTagEntry& e, uint32_t v) { return e.tag < v; });
  return it != m_tables->tags.end() && it->tag == tag ? &*it : nullptr;
}

const ScreenDescriptor* LayoutReader::Descriptor(uint32_t handle) const {
  // Handles count from 1 and 0 means no reference, so handle 1 reads descriptors[0]. List and Data
  // follow the same rule.
  return m_tables && handle && handle <= m_tables->descriptors.size()
             ? m_tables->descriptors[handle - 1]
             : nullptr;
}

const LayoutNode* LayoutReader::List(uint32_t handle) const {
  return m_tables && handle && handle <= m_tables->lists.size() ? m_tables->lists[handle - 1]
                                                                : nullptr;
}

const LayoutData* LayoutReader::Data(uint32_t handle) const {
  return m_tables && handle && handle <= m_tables->data.size() ? &m_tables->data[handle - 1]
                                                               : nullptr;
}

bool LayoutReader::SelectScreen(int16_t id) {
  // With nothing pushed, each selection searches from the root; after PushScreen it starts at the
  // pushed descriptor instead.
  if (!m_pushed) m_current = m_root;
  if (!m_current) return false;
  const int16_t firstId = m_current->id;
  for (const ScreenDescriptor* d = m_current; d; d = d->next) {
    if (d->id == id) {
      m_node = d->controls;
      return true;
    }
    if (d->next && d->next->id == firstId) return true;
  }
  const ScreenDescriptor* d = FindInTable(id);
  m_current = d;
  if (!d || !d->controls) {
    m_node = nullptr;  // no list is left current
    return false;
  }
  m_node = d->controls;
  return true;
}

bool LayoutReader::NextRecord(uint32_t* tag, const uint8_t** body) {
  // At the end of a list m_record is left alone, so ReadBody still refers to the last record
  // returned.
  if (!m_node || !m_node->record) return false;
  m_record = m_node->record;
  if (tag) *tag = m_record->tag;
  if (body) *body = m_record->body;
  m_node = m_node->next;
  return true;
}

// The caller writes the tag into the first four bytes of the buffer, little-endian, and the body
// lands behind it. The length comes from the tag table, so a tag missing there copies nothing.
bool LayoutReader::ReadBody(uint8_t* record, size_t capacity) {
  if (!m_record || !record || capacity < 4) return false;
  const uint32_t tag = ce::get_le32(record);
  const LayoutTagEntry* t = FindTag(tag);
  // The earlier check for 4 keeps the subtraction from wrapping. A 1580-byte body needs a buffer
  // of at least 1584.
  if (!t || t->bodyLength > capacity - 4 || !m_record->body) return false;
  std::memcpy(record + 4, m_record->body, t->bodyLength);
  // The sub-layout handle is at body offset 16, which is record + 20 behind the tag, so the body
  // must have at least 20 bytes.
  if ((tag == kLayoutTagFactory || tag == kLayoutTagFactoryAlt) && t->bodyLength >= 20)
    PushScreen(Descriptor(ce::get_le32(record + 20)));
  return true;
}

void LayoutReader::EnterList(const LayoutNode* first) {
  if (!first) return;
  // NextRecord has already moved past the list's own record, so the saved node is its next sibling
  // and LeaveList resumes there.
  m_nodes.push_back(m_node);
  m_node = first;
  if (first->record) {
    m_records.push_back(m_record);
    m_record = first->record;
  }
}

void LayoutReader::LeaveList() {
  if (!m_nodes.empty()) {
    m_node = m_nodes.back();
    m_nodes.pop_back();
  } else {
    m_current = nullptr;
  }
  RestoreRecord();
}

void LayoutReader::RestoreRecord() {
  if (m_records.empty()) {
    m_record = nullptr;
    return;
  }
  m_record = m_records.back();
  m_records.pop_back();
}

void LayoutReader::PushScreen(const ScreenDescriptor* d) {
  if (!d) return;
  m_saved = m_current;
  m_current = d;
  m_pushed = 1;
}

// Restores the descriptor only. The node stays where the sub-layout walk left it, so select again
// before reading the outer screen.
void LayoutReader::PopScreen() {
  if (m_saved && m_pushed == 1) {
    m_current = m_saved;
    m_pushed = 0;
  }
}

// Unlike FindScreenFrame, a lookup here also makes the screen it finds current, which affects
// later calls.
bool LayoutReader::GetScreenFrame(int16_t id, LayoutFrame* out) {
  if (!out) return false;
  if (m_current && m_current->id == id) {
    if (!m_current->frame) return false;
    *out = *m_current->frame;
    return true;
  }
  for (const ScreenDescriptor* d = m_root; d; d = d->next)
    if (d->id == id && d->frame) {
      *out = *d->frame;
      m_current = d;
      return true;
    }
  const ScreenDescriptor* d = FindInTable(id);
  if (!d) return false;
  m_current = d;
  if (!d->frame) return false;
  *out = *d->frame;
  return true;
}

bool LayoutReader::FindScreenFrame(int16_t id, LayoutFrame* out) const {
  const ScreenDescriptor* d = FindInTable(id);
  if (!d || !d->frame || !out) return false;
  *out = *d->frame;
  return true;
}

bool RemoveNotebookPage(uint8_t index, const LayoutNode* node, uint8_t* body) {
  constexpr uint32_t kNotebookTag = 36;
  constexpr size_t kPages = 20, kPageSize = 40;
  if (!node || !node->record || node->record->tag != kNotebookTag || !body) return false;
  const uint8_t count = body[16];
  if (index >= count) return false;
  // The ranges overlap, hence memmove. Removing page 0 of 3 moves 80 bytes from offset 60 to 20;
  // removing the last page moves none and only the count drops.
  std::memmove(body + kPages + kPageSize * index, body + kPages + kPageSize * (index + 1),
               kPageSize * (count - index - 1));
  body[16] = static_cast<uint8_t>(count - 1);
  return true;
}

uint8_t* LayoutWritableBody(const LayoutTables& tables, const uint8_t* body) {
  if (!body) return nullptr;
  const auto at = reinterpret_cast<uintptr_t>(body);
  for (const LayoutWritable& w : tables.writable) {
    const auto from = reinterpret_cast<uintptr_t>(w.bytes);
    // The end is exclusive, and the result keeps the body's offset within the range.
    if (w.bytes && at >= from && at < from + w.size) return w.bytes + (at - from);
  }
  return nullptr;
}

namespace {

const LayoutNode* ListOf(const LayoutTables& tables, uint32_t handle) {
  return handle && handle <= tables.lists.size() ? tables.lists[handle - 1] : nullptr;
}

const LayoutNode* NotebookIn(const LayoutTables& tables, const LayoutNode* node, int depth) {
  // Lists nest a few levels at most; a list that names itself ends here.
  if (depth > 16) return nullptr;
  for (; node; node = node->next) {
    const LayoutRecord* r = node->record;
    if (!r || !r->body) continue;
    if (r->tag == 36) return node;
    // Other tags leave the handle at 0, which ListOf turns into null, so the search goes on with
    // the next sibling.
    uint32_t list = 0;
    if (r->tag == kLayoutTagFactory || r->tag == kLayoutTagFactoryAlt)
      list = ce::get_le32(r->body + 16);
    else if (r->tag == 28)
      list = ce::get_le32(r->body + 24);
    if (const LayoutNode* found = NotebookIn(tables, ListOf(tables, list), depth + 1)) return found;
  }
  return nullptr;
}

}  // namespace

// A linear scan, so the tables need not have been sorted by a reader first.
const LayoutNode* FindScreenNotebook(const LayoutTables& tables, int16_t id) {
  for (const LayoutScreenEntry& s : tables.screens)
    if (s.id == id && s.descriptor) return NotebookIn(tables, s.descriptor->controls, 0);
  return nullptr;
}

bool RemoveScreenNotebookPage(const LayoutTables& tables, int16_t id, uint8_t index) {
  const LayoutNode* notebook = FindScreenNotebook(tables, id);
  if (!notebook) return false;
  // A body outside the writable ranges becomes null here, and RemoveNotebookPage refuses null
  // before it changes a byte.
  return RemoveNotebookPage(index, notebook, LayoutWritableBody(tables, notebook->record->body));
}
