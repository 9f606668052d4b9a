/*
 * Walks the shell's built-in layout tables for the layout reader. SelectScreen puts the position
 * on a screen's first control, NextRecord steps through the records, and ReadBody copies the body
 * of the record last stepped to. All calls share one position and one current screen, with a
 * single saved value for each, so lists and pushed screens nest one level deep only.
 */
#include "shell/layoutprovider.h"

#include <cstring>

#include "ce/bytes.h"

namespace {

// The tags whose records may make a screen descriptor current.
bool MayNameDescriptor(uint32_t tag) { return tag == 2 || tag == 17; }
// Where those records hold the descriptor's handle (their last field).
constexpr size_t kDescriptorAt = 20;

}  // namespace

CShellLayoutProvider::CShellLayoutProvider(LayoutTables* tables, const ScreenDescriptor* additional)
    : LayoutReader(tables, nullptr), tables_(tables), additional_(additional) {}

CShellLayoutProvider* CShellLayoutProvider::Shell() {
  static LayoutTables* tables = [] {
    auto* t = new LayoutTables;
    FillShellLayouts(t);
    return t;
  }();
  static auto* provider = new CShellLayoutProvider(tables);
  return provider;
}

const ScreenDescriptor* CShellLayoutProvider::InTable(int16_t id) const {
  if (!tables_) return nullptr;
  for (const LayoutScreenEntry& e : tables_->screens)
    if (e.id == id) return e.descriptor;
  return nullptr;
}

// The caller puts the tag, little-endian, in the first four bytes; the body follows it. Capacity
// is checked against 4 first so that capacity - 4 cannot wrap.
bool CShellLayoutProvider::ReadBody(uint8_t* record, size_t capacity) {
  if (!entry_ || !entry_->body || !record || capacity < 4 || !tables_) return false;
  const uint32_t tag = ce::get_le32(record);
  const LayoutTagEntry* known = nullptr;
  for (const LayoutTagEntry& t : tables_->tags)
    if (t.tag == tag) known = &t;
  // The buffer's tag decides the length, not the entry's own.
  if (!known || known->bodyLength > capacity - 4) return false;
  std::memcpy(record + 4, entry_->body, known->bodyLength);
  // The handle fills body bytes 20 to 23, so a body shorter than 24 bytes has none to read.
  if (MayNameDescriptor(tag) && known->bodyLength >= kDescriptorAt + 4)
    PushScreen(Descriptor(ce::get_le32(record + 4 + kDescriptorAt)));
  return true;
}

// Searches the chain from the current screen onwards and then the table, so a current screen is
// needed to start. A miss in both leaves current_ null, and further calls fail until a screen is
// made current again.
bool CShellLayoutProvider::SelectScreen(int16_t id) {
  if (!current_) return false;
  const int16_t start = current_->id;
  while (current_) {
    if (current_->id == id) {
      position_ = current_->controls;
      return true;
    }
    current_ = current_->next;
    // A chain closed on itself: nothing moves.
    if (current_ && current_->id == start) return true;
  }
  const ScreenDescriptor* d = InTable(id);
  current_ = d;
  if (!d || !d->controls) return false;
  position_ = d->controls;
  return true;
}

bool CShellLayoutProvider::NextRecord(uint32_t* tag, const uint8_t** body) {
  if (!position_ || !position_->record) return false;
  entry_ = position_->record;
  if (tag) *tag = entry_->tag;
  if (body) *body = entry_->body;
  // The position moves on at once while entry_ stays on this record, which is what ReadBody copies
  // from.
  position_ = position_->next;
  return true;
}

void CShellLayoutProvider::EnterList(const LayoutNode* first) {
  if (!first) return;
  // The position is already past the record that owns the list, so LeaveList resumes at the record
  // after it.
  savedPosition_ = position_;
  position_ = first;
  if (first->record) entry_ = first->record;
}

void CShellLayoutProvider::LeaveList() {
  // The saved position stays saved.
  if (savedPosition_) position_ = savedPosition_;
}

void CShellLayoutProvider::PushScreen(const ScreenDescriptor* d) {
  if (!d) return;
  savedDescriptor_ = current_;
  current_ = d;
  flag_ = 1;
}

void CShellLayoutProvider::PopScreen() {
  if (savedDescriptor_ && flag_ == 1) {
    current_ = savedDescriptor_;
    flag_ = 0;
  }
}

void CShellLayoutProvider::RestoreRecord() {
  if (savedEntry_) entry_ = savedEntry_;
}

// Looks at the current screen, then the additional chain, then the table. Only a table hit becomes
// the current screen, which gives SelectScreen its starting point.
bool CShellLayoutProvider::GetScreenFrame(int16_t id, LayoutFrame* out) {
  if (!out) return false;
  if (current_ && current_->id == id) {
    if (!current_->frame) return false;
    *out = *current_->frame;
    return true;
  }
  for (const ScreenDescriptor* d = additional_; d; d = d->next) {
    if (d->id != id) continue;
    if (d->frame) {
      *out = *d->frame;
      return true;
    }
    break;
  }
  const ScreenDescriptor* d = InTable(id);
  if (!d || !d->frame) return false;
  *out = *d->frame;
  current_ = d;
  return true;
}
