// Layout loader: the run over a record list, the group and notebook
// containers, the end-of-list, ignored and icon-text builders, the style
// mapping and the text conversion.
#include "ui/layoutloader.h"
#include "ui/layoutcontainers.h"

#include <algorithm>
#include <memory>

#include "ce/bytes.h"
#include "ce/codepage.h"
#include "ui/guiengine.h"
#include "ui/icontext.h"
#include "ui/notebook.h"
#include "ui/scrolllist.h"
#include "ui/scrollpanel.h"
#include "ui/seqnotebook.h"

namespace {

PegRect RectAt(const uint8_t* p) {
  return {static_cast<SHORT>(ce::get_le16(p)), static_cast<SHORT>(ce::get_le16(p + 2)),
          static_cast<SHORT>(ce::get_le16(p + 4)), static_cast<SHORT>(ce::get_le16(p + 6))};
}

int16_t S16(const uint8_t* p) { return static_cast<int16_t>(ce::get_le16(p)); }

// Reads the current record's body behind its tag; the body starts at +4.
// The first `used` bytes (tag included) are zero where the reader copies
// less; a builder that reads only its own fields passes their extent, so
// the rest of the buffer is not cleared on every record.
bool ReadRecord(LayoutReader& reader, uint32_t tag, LayoutRecordBuffer& record,
                size_t used = kLayoutRecordSize) {
  std::fill_n(record.begin(), std::min(used, record.size()), uint8_t{0});
  ce::put_le32(record.data(), tag);
  return reader.ReadBody(record.data(), record.size());
}

bool BuildEndOfList(LayoutLoader&, LayoutReader& reader) {
  LayoutRecordBuffer record;
  ReadRecord(reader, kLayoutTagEndOfList, record, 4);
  return false;
}

bool BuildIgnored(LayoutLoader&, LayoutReader& reader) {
  LayoutRecordBuffer record;
  return ReadRecord(reader, kLayoutTagIgnored, record, 4);
}

// Icon text, body of 104 bytes:
//   0  8  rectangle            40 2,2 text inset, text y offset
//   8  2  control id           44 4   font (0: the default)
//  12  4  second text id       48 4   text id (0: the text field)
//  16  4  second text font     52 2x4 bitmaps: backgrounds 0 and 1, icons
//  20  4  second text colour   60 4   colour index 2
//  24 2,2 second text x, y     64 4   colour index 3
//  28  4  caption text id      68 32  text
//  32  4  caption font        100 4   style (0: 0x7A0), mapped
//  36 2,2 caption x, y
bool BuildIconText(LayoutLoader& loader, LayoutReader& reader) {
  LayoutRecordBuffer record;
  if (!ReadRecord(reader, kLayoutTagIconText, record, 4 + 104)) return false;
  const uint8_t* b = record.data() + 4;
  uint32_t style = ce::get_le32(b + 100);
  if (style == 0) style = 0x7A0;
  const WORD id = ce::get_le16(b + 8);
  const uint32_t textId = ce::get_le32(b + 48);
  std::unique_ptr<CIconText> t;
  if (textId)
    t = std::make_unique<CIconText>(PegRect(RectAt(b)), static_cast<WORD>(textId), id,
                                    MapLayoutStyle(style));
  else
    t = std::make_unique<CIconText>(ConvertLayoutText(b + 68, 32), RectAt(b), id,
                                    MapLayoutStyle(style));
  t->SetSecondText(ce::get_le32(b + 12), ce::get_le32(b + 16), ce::get_le32(b + 20), S16(b + 24),
                   S16(b + 26));
  if (const uint32_t caption = ce::get_le32(b + 28)) t->SetCaptionById(static_cast<WORD>(caption));
  t->SetCaptionLook(ce::get_le32(b + 32), S16(b + 36), S16(b + 38), 0);
  t->SetTextInset(S16(b + 40));
  t->SetTextYOffset(S16(b + 42));
  const uint32_t font = ce::get_le32(b + 44);
  t->SetFont(static_cast<WORD>(font ? font : GetDefaultFont()));
  for (int slot = 0; slot < 4; ++slot) t->SetBitmap(slot, ce::get_le16(b + 52 + 2 * slot));
  t->SetColour(kPegColourText, static_cast<BYTE>(ce::get_le32(b + 60)));
  t->SetColour(kPegColourSelectedText, static_cast<BYTE>(ce::get_le32(b + 64)));
  t->SetSignals(static_cast<WORD>(t->SignalMask() | (1u << kPegSigClicked)));
  LayoutAddChild(loader.Owner(), t.release());
  return true;
}

std::vector<LayoutTagInfo>& Table() {
  // Tags in the order the table is filled; the reader sorts its copy.
  static std::vector<LayoutTagInfo> table = {
      {0, 20, nullptr},
      {2, 24, nullptr},
      {kLayoutTagEndOfList, 40, BuildEndOfList},
      {4, 1580, nullptr},
      {5, 1072, nullptr},
      {kLayoutTagIconText, 104, BuildIconText},
      {11, 60, nullptr},
      {12, 308, nullptr},
      {13, 112, nullptr},
      {14, 48, nullptr},
      {15, 532, nullptr},
      {18, 28, nullptr},
      {kLayoutTagIgnored, 20, BuildIgnored},
      {17, 24, nullptr},
      {25, 16, nullptr},
      {26, 48, nullptr},
      {27, 16, nullptr},
      {kLayoutTagGroup, 28, nullptr},
      {29, 32, nullptr},
      {31, 68, nullptr},
      {32, 16, nullptr},
      {kLayoutTagNotebook, 424, nullptr},
      {37, 60, nullptr},
      {38, 60, nullptr},
      {39, 40, nullptr},
      {40, 12, nullptr},
      {41, 92, nullptr},
  };
  return table;
}

WCHAR g_text[kLayoutTextBuffer];
LayoutContainerTags g_containers = {kLayoutTagGroup, kLayoutTagNotebook};

// The first builder the table lists for each tag below kIndexed, made
// again after a builder changes: the loader asks at every record.
constexpr uint32_t kIndexed = 64;
struct BuilderIndex {
  bool made = false;
  LayoutBuilder of[kIndexed] = {};
};
BuilderIndex g_index;

LayoutBuilder BuilderOf(uint32_t tag) {
  if (!g_index.made) {
    g_index = {};
    for (const LayoutTagInfo& t : Table())
      if (t.tag < kIndexed && t.builder && !g_index.of[t.tag]) g_index.of[t.tag] = t.builder;
    g_index.made = true;
  }
  if (tag < kIndexed) return g_index.of[tag];
  for (const LayoutTagInfo& t : Table())
    if (t.tag == tag && t.builder) return t.builder;
  return nullptr;
}

}  // namespace

void SetLayoutContainerTags(uint32_t group, uint32_t notebook) { g_containers = {group, notebook}; }
LayoutContainerTags GetLayoutContainerTags() { return g_containers; }

const std::vector<LayoutTagInfo>& LayoutLoader::TagTable() { return Table(); }

std::vector<LayoutTagEntry> LayoutLoader::BodyLengths() {
  std::vector<LayoutTagEntry> out;
  for (const LayoutTagInfo& t : Table()) out.push_back({t.tag, t.bodyLength});
  return out;
}

bool LayoutLoader::SetBuilder(uint32_t tag, LayoutBuilder builder) {
  for (LayoutTagInfo& t : Table()) {
    if (t.tag != tag || tag == g_containers.group || tag == g_containers.notebook) continue;
    t.builder = builder;
    g_index.made = false;
    return true;
  }
  return false;
}

bool LayoutLoader::Load(const LayoutNode* list, ovnCNamedObjectMap* context) {
  CGuiEngine* engine = CGuiEngine::Instance();
  LayoutReader* reader = engine ? engine->GetLayoutReader() : nullptr;
  if (!reader || !m_owner) return false;
  m_context = context;
  if (!list) {
    if (!reader->SelectScreen(static_cast<int16_t>(m_owner->Id()))) return false;
  } else {
    if (!list->record) return false;
    reader->EnterList(list);
    m_entered = true;
  }
  const LayoutContainerTags containers = g_containers;
  bool ok = true;
  uint32_t tag = 0;
  while (ok && reader->NextRecord(&tag, nullptr)) {
    // The first builder listed for the tag; a builder on a container's tag
    // never takes its place.
    const LayoutBuilder builder =
        tag != containers.notebook && tag != containers.group ? BuilderOf(tag) : nullptr;
    if (builder)
      ok = builder(*this, *reader);
    else if (tag == containers.group)
      ok = Group(*reader);
    else if (tag == containers.notebook)
      ok = Notebook(*reader);
    else
      ok = Factories(*reader, tag);
  }
  if (m_entered) {
    reader->LeaveList();
    m_entered = false;
  }
  return ok;
}

bool LayoutLoader::Factories(LayoutReader& reader, uint32_t tag) {
  CGuiEngine* engine = CGuiEngine::Instance();
  if (!engine) return false;
  for (ControlFactoryBase* f : engine->Factories()) {
    if (!f->Handles(tag)) continue;
    LayoutRecordBuffer record;
    if (!ReadRecord(reader, tag, record)) continue;
    if (f->Create(m_owner, record, m_context)) return true;
  }
  return false;
}

// Group, body of 28 bytes: rectangle (0), background colour (8, 32 bits,
// 0 none), background bitmap (12, 16 bits, 0 none), scroll-bar rectangle
// (14), reserved (22), list handle of the children (24).
bool LayoutLoader::Group(LayoutReader& reader) {
  LayoutRecordBuffer record;
  if (!ReadRecord(reader, g_containers.group, record, 4 + 28)) return false;
  const uint8_t* b = record.data() + 4;
  auto panel = std::make_unique<CScrollPanel>(RectAt(b));
  if (const uint32_t colour = ce::get_le32(b + 8))
    panel->SetColour(kPegColourNormal, static_cast<BYTE>(colour));
  if (const WORD bitmap = ce::get_le16(b + 12)) panel->SetBackgroundBitmap(bitmap, true);
  panel->SetScrollBarRect(RectAt(b + 14));
  LayoutLoader nested(panel.get());
  const bool ok = nested.Load(reader.List(ce::get_le32(b + 24)), m_context);
  LayoutAddChild(m_owner, panel.release());
  return ok;
}

// Notebook, body of 424 bytes: rectangle (0), control id (8), style (12),
// page count (16), ten 40-byte page entries from 20 (tab text 30 bytes,
// tab bitmap 30, selected tab bitmap 32, list handle 36), tab-strip
// bitmap (420).
bool LayoutLoader::Notebook(LayoutReader& reader) {
  LayoutRecordBuffer record;
  if (!ReadRecord(reader, g_containers.notebook, record, 4 + 424)) return false;
  const uint8_t* b = record.data() + 4;
  const int pages = std::min<int>(b[16], 10);
  auto nb = std::make_unique<CNotebook>(RectAt(b), ce::get_le32(b + 12), static_cast<UCHAR>(pages));
  nb->SetTabStrip(static_cast<WORD>(S16(b + 420)));
  nb->SetId(ce::get_le16(b + 8));
  LayoutLoader nested(nb.get());
  for (int i = 0; i < pages; ++i) {
    const uint8_t* page = b + 20 + 40 * i;
    const LayoutNode* list = reader.List(ce::get_le32(page + 36));
    if (!list || !list->record) return false;
    if (const WORD tab = ce::get_le16(page + 30))
      nb->SetTabImages(static_cast<UCHAR>(i), tab, static_cast<WORD>(S16(page + 32)));
    else
      nb->SetTabText(static_cast<UCHAR>(i), ConvertLayoutText(page, 30));
    const uint32_t first = list->record->tag;
    if (first != 2 && first != 17 && first != g_containers.group) return false;
    nested.Load(list, m_context);
  }
  nb->SetCurrentTab(0);
  LayoutAddChild(m_owner, nb.release());
  return true;
}

namespace {

LayoutLoader::ItemListMaker g_itemListMaker = nullptr;

PegRect CutRect(int32_t left, int32_t top, int32_t right, int32_t bottom) {
  return {static_cast<SHORT>(left), static_cast<SHORT>(top), static_cast<SHORT>(right),
          static_cast<SHORT>(bottom)};
}

}  // namespace

void LayoutLoader::SetItemListMaker(ItemListMaker maker) { g_itemListMaker = maker; }

bool LayoutLoader::AddItemList(int32_t left, int32_t top, int32_t right, int32_t bottom, WORD id) {
  if (!g_itemListMaker) return false;
  PegWindow* list = g_itemListMaker(CutRect(left, top, right, bottom), id, 0x2000);
  if (!list) return false;
  list->SetScrollMode(130);
  if (m_owner)
    m_owner->Add(list);
  else
    delete list;
  return true;
}

bool LayoutLoader::AddScrollList(int32_t left, int32_t top, int32_t right, int32_t bottom,
                                 WORD id) {
  auto* list = new CScrollList(CutRect(left, top, right, bottom), id, kPegStyleProgram);
  list->SetScrollMode(130);
  if (m_owner) {
    m_owner->Add(list);
    m_owner->RemoveStatus(0x8000);
  }
  list->SetStyle(list->Style() | 0x2000);
  if (!m_owner) delete list;
  return true;
}

void LayoutAddChild(PegThing* owner, PegThing* child) {
  if (!child) return;
  if (!owner) {
    delete child;
    return;
  }
  // Only a kit notebook can be the paged one; the type is cheaper to ask.
  if (owner->Type() == kPegTypeNotebook)
    if (auto* nb = dynamic_cast<CSequentialNotebook*>(owner)) {
      nb->AddPage(child);
      return;
    }
  owner->Add(child, true);
}

uint32_t MapLayoutStyle(uint32_t s) {
  if (s == 0x5A0) return 0x50000041;
  if (s == 0x5A8) return 0x10000548;
  static const uint32_t kBits[][2] = {
      {0x1, 0x2},   {0x4, 0x4},         {0x8, 0x8},          {0x10, 0x20},        {0x20, 0x40},
      {0x40, 0x80}, {0x80, 0x10000000}, {0x100, 0x40000100}, {0x200, 0x80000000}, {0x400, 0x400},
  };
  uint32_t out = 1;
  for (const auto& b : kBits)
    if (s & b[0]) out |= b[1];
  return out;
}

const WCHAR* ConvertLayoutText(const uint8_t* text, size_t field, size_t extra) {
  // Room for the terminator and the extra zeros the caller asks for; a
  // longer text is cut to the buffer.
  const size_t keep = extra < kLayoutTextBuffer ? extra : kLayoutTextBuffer - 1;
  const size_t room = kLayoutTextBuffer - 1 - keep;
  size_t length = 0;
  while (text && length < field && text[length]) ++length;
  int32_t n = 0;
  if (length > 0) {
    // Converted whole into a scratch buffer first: a multibyte text never
    // gives more characters than bytes.
    std::vector<WCHAR> wide(length);
    n = MultiByteToWideChar(CP_ACP, 0, reinterpret_cast<const char*>(text),
                            static_cast<int32_t>(length), wide.data(),
                            static_cast<int32_t>(length));
    n = std::clamp<int32_t>(n, 0, static_cast<int32_t>(room));
    std::copy(wide.begin(), wide.begin() + n, g_text);
  }
  std::fill(g_text + n, g_text + kLayoutTextBuffer, 0);
  return g_text;
}

uint16_t GetDefaultFont() {
  const uint16_t* record = CGuiEngine::Instance()->FontRecord();
  return record ? record[0] : 0;
}
