// Compiled layout data and its reader. Each screen has a descriptor with a
// list of layout records (tag and body; nested lists for controls that hold
// others) and a frame record; a tag table gives each tag's body length.
// References inside bodies are 32-bit handles (1-based) into the tables'
// descriptor and list arrays, so bodies keep their stored length and
// offsets on any pointer size. The reader selects a screen, hands out the
// records of the current list, copies bodies, and enters and leaves nested
// lists and sub-layouts. UI thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct LayoutRecord {
  uint32_t tag;
  const uint8_t* body;
};

struct LayoutNode {
  const LayoutRecord* record;
  const LayoutNode* next;  // null ends the list
};

// The screen's frame record, 16 bytes.
struct LayoutFrame {
  int16_t left, top, right, bottom;
  uint8_t landscape;
  uint8_t pad[3];
  uint16_t background;
  uint8_t fixedStyle;
  uint8_t multiple;
};
static_assert(sizeof(LayoutFrame) == 16);

struct ScreenDescriptor {
  int16_t id;
  const LayoutNode* controls;
  const ScreenDescriptor* next;
  const LayoutFrame* frame;
};

struct LayoutScreenEntry {
  int16_t id;
  const ScreenDescriptor* descriptor;
};

struct LayoutTagEntry {
  uint32_t tag;
  uint32_t bodyLength;
};

// Bytes a body refers to by handle: an array of bitmap ids, a chain of
// status fields, samples. Readers check their counts against `size`.
struct LayoutData {
  const uint8_t* bytes;
  size_t size;
};

// Bytes of the compiled tables that the program may change at start (the
// compiler's own pool of bodies).
struct LayoutWritable {
  uint8_t* bytes;
  size_t size;
};

struct LayoutTables {
  std::vector<LayoutScreenEntry> screens;            // sorted by the reader
  std::vector<LayoutTagEntry> tags;                  // sorted by the reader
  std::vector<const ScreenDescriptor*> descriptors;  // handle h -> [h - 1]
  std::vector<const LayoutNode*> lists;              // handle h -> [h - 1]
  std::vector<LayoutData> data;                      // handle h -> [h - 1]
  std::vector<LayoutWritable> writable;              // each filler adds its pool
};

// The factory tags whose body's fifth word may name a sub-layout.
constexpr uint32_t kLayoutTagFactory = 2;
constexpr uint32_t kLayoutTagFactoryAlt = 17;

class LayoutReader {
 public:
  // Sorts the tables in place; `root` starts every selection.
  LayoutReader(LayoutTables* tables, const ScreenDescriptor* root);
  virtual ~LayoutReader() = default;

  // Copies the current record's body behind the tag word at the start of
  // `record` (capacity bytes in all). False with nothing copied without a
  // current record, for an unknown tag, or when the buffer is too small.
  virtual bool ReadBody(uint8_t* record, size_t capacity);
  virtual bool SelectScreen(int16_t id);
  virtual bool NextRecord(uint32_t* tag, const uint8_t** body);
  virtual void EnterList(const LayoutNode* first);
  virtual void PushScreen(const ScreenDescriptor* d);
  virtual void LeaveList();
  virtual void PopScreen();
  virtual void RestoreRecord();
  virtual bool GetScreenFrame(int16_t id, LayoutFrame* out);
  virtual void SetPushedFlag(uint8_t v) { m_pushed = v; }
  virtual int Notify() { return 0; }
  virtual bool FindScreenFrame(int16_t id, LayoutFrame* out) const;

  // Handles of bodies; null for 0 or a handle past the table.
  const ScreenDescriptor* Descriptor(uint32_t handle) const;
  const LayoutNode* List(uint32_t handle) const;
  const LayoutData* Data(uint32_t handle) const;
  const ScreenDescriptor* Current() const { return m_current; }

 private:
  const ScreenDescriptor* FindInTable(int16_t id) const;
  const LayoutTagEntry* FindTag(uint32_t tag) const;

  LayoutTables* m_tables;
  uint8_t m_pushed = 0;
  const LayoutNode* m_node = nullptr;
  std::vector<const LayoutNode*> m_nodes;
  std::vector<const LayoutRecord*> m_records;
  const ScreenDescriptor* m_current = nullptr;
  const ScreenDescriptor* m_saved = nullptr;
  const ScreenDescriptor* m_root;
  const LayoutRecord* m_record = nullptr;
};

// Removes notebook page `index` from the notebook record (tag 36) of
// `node`: the page count byte at offset 16 drops by one and the 40-byte
// page entries after it (from offset 20) move down. The body must be
// writable. False for another tag or an index past the count.
bool RemoveNotebookPage(uint8_t index, const LayoutNode* node, uint8_t* writableBody);

// The writable bytes of `body` when it lies in one of the tables' writable
// pools; null otherwise.
uint8_t* LayoutWritableBody(const LayoutTables& tables, const uint8_t* body);

// The first notebook record (tag 36) of screen `id`: in the screen's list,
// or in the child lists of its control records (tags 2 and 17, list at 16)
// and groups (tag 28, list at 24), depth first. Null when there is none.
const LayoutNode* FindScreenNotebook(const LayoutTables& tables, int16_t id);

// Removes page `index` from the notebook of screen `id` in place. False
// when the screen has no notebook, its body is not writable or the index
// is past its pages.
bool RemoveScreenNotebookPage(const LayoutTables& tables, int16_t id, uint8_t index);
