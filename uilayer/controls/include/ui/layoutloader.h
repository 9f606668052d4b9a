// Turns a list of layout records into live controls under one owner: each
// record goes to the builder of its tag, to the group (28) or notebook (36)
// container, or to the control factories registered with the GUI engine,
// in that order. Containers start nested runs on the shared reader, which
// each leave the reader where they found it. UI thread only.
//
// Record buffer: the 32-bit tag, then the body (at most 1580 bytes, the
// longest), as the reader's ReadBody copies it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "peg/pegthing.h"
#include "ui/layoutreader.h"

class ovnCNamedObjectMap;

constexpr size_t kLayoutRecordSize = 1584;
using LayoutRecordBuffer = std::array<uint8_t, kLayoutRecordSize>;

// Record tags the loader itself knows.
enum : uint32_t {
  kLayoutTagEndOfList = 3,
  kLayoutTagIconText = 7,
  kLayoutTagIgnored = 16,
  kLayoutTagGroup = 28,
  kLayoutTagNotebook = 36,
};

// A control factory registered with the GUI engine.
class ControlFactoryBase {
 public:
  virtual ~ControlFactoryBase() = default;
  // Builds the control the record describes and adds it to `parent` (a
  // notebook parent takes it as its next page: LayoutAddChild).
  virtual bool Create(PegThing* parent, const LayoutRecordBuffer& record,
                      ovnCNamedObjectMap* context) = 0;
  virtual bool Handles(uint32_t tag) = 0;
};

class LayoutLoader;
// A builder reads its record's body through the reader and adds what it
// builds to the loader's owner.
using LayoutBuilder = bool (*)(LayoutLoader& loader, LayoutReader& reader);

struct LayoutTagInfo {
  uint32_t tag;
  uint32_t bodyLength;
  LayoutBuilder builder;  // null: the containers or the factories
};

class LayoutLoader {
 public:
  explicit LayoutLoader(PegThing* owner) : m_owner(owner) {}
  virtual ~LayoutLoader() = default;
  LayoutLoader(const LayoutLoader&) = delete;
  LayoutLoader& operator=(const LayoutLoader&) = delete;

  virtual LayoutLoader* Self() { return this; }
  // Loads `list` (null: the owner's own screen description, by its id)
  // with `context` handed to factories and nested runs. True when every
  // record was handled, or when the list held no record.
  virtual bool Load(const LayoutNode* list, ovnCNamedObjectMap* context);

  PegThing* Owner() const { return m_owner; }

  // Builds an inner list for the owner without a layout record: a scroll
  // list over the rectangle (values cut to 16 bits) with the control id,
  // style 0x40000000 and scroll mode 130; the owner loses status bit
  // 0x8000 and the list gains style bit 0x2000. Always true.
  bool AddScrollList(int32_t left, int32_t top, int32_t right, int32_t bottom, WORD id);
  // The same for an item list: style 0x2000, scroll mode 130. The item
  // list lives in a layer above the loader's, which hands the loader its
  // maker (SetItemListMaker); false while none is set.
  bool AddItemList(int32_t left, int32_t top, int32_t right, int32_t bottom, WORD id);
  using ItemListMaker = PegWindow* (*)(const PegRect& rect, WORD id, DWORD style);
  static void SetItemListMaker(ItemListMaker maker);
  ovnCNamedObjectMap* Context() const { return m_context; }

  // The tag table: body lengths for the reader, builders for the loader.
  static const std::vector<LayoutTagInfo>& TagTable();
  // Every tag with its body length, for LayoutTables::tags.
  static std::vector<LayoutTagEntry> BodyLengths();
  // Puts a builder on a tag of the table (the widget layer's builders plug
  // in here); false for a tag the table does not list.
  static bool SetBuilder(uint32_t tag, LayoutBuilder builder);

 private:
  bool Group(LayoutReader& reader);
  bool Notebook(LayoutReader& reader);
  bool Factories(LayoutReader& reader, uint32_t tag);

  PegThing* m_owner;
  ovnCNamedObjectMap* m_context = nullptr;
  bool m_entered = false;
};

// Adds a built control to its owner: a notebook owner takes it as its next
// page, any other owner as a child (drawn).
void LayoutAddChild(PegThing* owner, PegThing* child);

// Layout style word to kit style word.
uint32_t MapLayoutStyle(uint32_t layoutStyle);

// Widens an 8-bit record text (up to its zero byte, at most `field`
// bytes) into the shared buffer of 144 characters, cut to fit; `extra`
// more characters are kept zero after it. The buffer stays valid until the
// next conversion.
constexpr size_t kLayoutTextBuffer = 144;
const WCHAR* ConvertLayoutText(const uint8_t* text, size_t field, size_t extra = 0);

// The GUI engine's default font index (0 without one).
uint16_t GetDefaultFont();
