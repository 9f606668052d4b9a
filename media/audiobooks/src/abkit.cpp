#include "abkit.h"

#include <cstdlib>
#include <cstring>

#include "ce/wstr.h"
#include "media/mediaquery.h"

namespace {
typedef int32_t (*GetItemValueFn)(void*, int32_t, int32_t, uint32_t, void*, int32_t*);
typedef int32_t (*SetItemValueFn)(void*, int32_t, int32_t, uint32_t, const void*, int32_t);
typedef int32_t (*AddItemFn)(void*, int32_t, const WCHAR*, int32_t*);
typedef int32_t (*DeleteItemFn)(void*, int32_t, int32_t);
typedef int32_t (*GetMediaValueFn)(void*, int32_t, uint32_t, void*, int32_t*);
typedef int32_t (*SetMediaValueFn)(void*, int32_t, uint32_t, const void*, int32_t);
typedef int32_t (*DeleteMediaFn)(void*, int32_t);
constexpr int32_t kEntryDeleteMedia = 28, kEntrySetMediaValue = 29, kEntryGetMediaValue = 30;
constexpr int32_t kEntryAddItem = 31, kEntryDeleteItem = 32, kEntrySetItemValue = 34,
                  kEntryGetItemValue = 35;
}  // namespace

TalebookState& Talebook() {
  static TalebookState state;
  return state;
}

void BookListWindow(HWND window) {
  if (TalebookNavLink* link = Talebook().navLink; link && window) link->AddWindow(window);
}
void BookUnlistWindow(HWND window) {
  if (TalebookNavLink* link = Talebook().navLink; link && window) link->RemoveWindow(window);
}

std::u16string BookText(UINT id) {
  WCHAR text[260] = {};
  LoadStringW(Talebook().resources, id, text, 260);
  return text;
}

int32_t BookPictures::Load(const int32_t* ids, int32_t count) {
  int32_t all = 1;
  for (int32_t i = 0; i < count && m_count < 40; ++i) {
    UiBitmap* b = nullptr;
    UiLoadResBitmap(ids[i], &b, 16);
    m_entries[m_count++] = Entry{ids[i], b};
    if (!b || !b->pixels) all = 0;
  }
  return all;
}

BookPictures::~BookPictures() {
  for (int32_t i = 0; i < m_count; ++i)
    if (m_entries[i].bitmap) UiReleaseResBitmap(m_entries[i].id, 16);
}

UiBitmap* BookPictures::Get(int32_t id) const {
  for (int32_t i = 0; i < m_count; ++i)
    if (m_entries[i].id == id) return m_entries[i].bitmap;
  return nullptr;
}

int32_t BookPictures::Width(int32_t id, int32_t fallback) const {
  const UiBitmap* b = Get(id);
  return b && b->pixels ? b->width : fallback;
}

int32_t BookPictures::Height(int32_t id, int32_t fallback) const {
  const UiBitmap* b = Get(id);
  return b && b->pixels ? b->height : fallback;
}

BookQuerySource::BookQuerySource(intptr_t parent, int32_t queryType) : m_type(queryType) {
  auto* q = static_cast<MediaQuerySpec*>(std::calloc(1, sizeof(MediaQuerySpec)));
  if (!q) return;
  q->parent = reinterpret_cast<void*>(parent);
  q->size = MediaQuerySpecSize(queryType);
  q->typeMask = kBookKind;
  q->queryType = queryType;
  q->sortCode = 2;
  m_spec = q;
}

BookQuerySource::~BookQuerySource() { std::free(m_spec); }

const uint32_t* BookQuerySource::BuildQuery() { return static_cast<const uint32_t*>(m_spec); }

int32_t BookQuerySource::GetValue(void* lib, int32_t id, uint32_t property, void* buffer,
                                  int32_t size) {
  if (!lib) return 0;
  int32_t n = size;
  if (m_type == kBookQueryBooks)
    return SysCompEntry<GetMediaValueFn>(lib, kEntryGetMediaValue)(lib, id, property, buffer, &n) ==
           0;
  return SysCompEntry<GetItemValueFn>(lib, kEntryGetItemValue)(lib, m_type, id, property, buffer,
                                                               &n) == 0;
}

int32_t BookQuerySource::SetValue(void* lib, int32_t id, uint32_t property, const void* value,
                                  int32_t size) {
  if (!lib) return 0;
  if (m_type == kBookQueryBooks)
    return SysCompEntry<SetMediaValueFn>(lib, kEntrySetMediaValue)(lib, id, property, value,
                                                                   size) == 0;
  return SysCompEntry<SetItemValueFn>(lib, kEntrySetItemValue)(lib, m_type, id, property, value,
                                                               size) == 0;
}

int32_t BookQuerySource::AddItem(void* lib, const WCHAR* text, int32_t* value) {
  if (!lib || !text || !value || m_type == kBookQueryBooks) return 0;
  return SysCompEntry<AddItemFn>(lib, kEntryAddItem)(lib, m_type, text, value) == 0;
}

int32_t BookQuerySource::RemoveItem(void* lib, int32_t id) {
  if (!lib) return 0;
  if (m_type == kBookQueryBooks)
    return SysCompEntry<DeleteMediaFn>(lib, kEntryDeleteMedia)(lib, id) == 0;
  return SysCompEntry<DeleteItemFn>(lib, kEntryDeleteItem)(lib, m_type, id) == 0;
}

std::unique_ptr<BookList> OpenBookList(intptr_t parent, int32_t queryType) {
  if (!Talebook().client) return nullptr;
  auto out = std::make_unique<BookList>();
  out->source = std::make_unique<BookQuerySource>(parent, queryType);
  if (!out->source->BuildQuery()) return nullptr;
  out->list = std::make_unique<PvMediaQueryList>(Talebook().client, out->source.get());
  if (!out->list->Open()) return nullptr;
  return out;
}

int32_t BookmarkPosition(int32_t bookmarkId) {
  void* lib = Talebook().client ? Talebook().client->Library() : nullptr;
  if (!lib) return 0;
  int32_t value = 0, size = 4;
  if (SysCompEntry<GetItemValueFn>(lib, kEntryGetItemValue)(
          lib, kBookQueryBookmarks, bookmarkId, kBookmarkPositionField, &value, &size) != 0)
    return 0;
  return value;
}

int32_t AddBookmark(BookList* bookmarks, int32_t bookId, int32_t position) {
  if (!bookmarks || !bookmarks->source) return 0;
  void* lib = Talebook().client ? Talebook().client->Library() : nullptr;
  WCHAR text[16] = {};
  ce_swprintf(text, 16, u"%d", position);
  int32_t id = bookId;
  if (!bookmarks->source->AddItem(lib, text, &id)) return 0;
  bookmarks->source->SetValue(lib, id, kBookmarkPositionField, &position, 4);
  bookmarks->list->Enable(1);
  bookmarks->list->OnChange(Talebook().client, bookmarks->list->Result(), 0);
  return 1;
}

int32_t BookValue(int32_t id, uint32_t property, int32_t fallback) {
  void* lib = Talebook().client ? Talebook().client->Library() : nullptr;
  if (!lib) return fallback;
  int32_t value = 0, size = 4;
  if (SysCompEntry<GetMediaValueFn>(lib, kEntryGetMediaValue)(lib, id, property, &value, &size) !=
      0)
    return fallback;
  return value;
}

void DrawBackground(HWND window, const BookPictures& pictures) {
  PAINTSTRUCT ps{};
  HDC dc = BeginPaint(window, &ps);
  const UiBitmap* bg = pictures.Get(1342);
  if (bg && bg->pixels) {
    UiDrawDib(dc, bg->pixels, bg->width, bg->height, bg->bitsPerPixel, 0, 0, 0, 0, -1);
  } else {
    RECT r;
    GetClientRect(window, &r);
    FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  }
  EndPaint(window, &ps);
}

SimpleLabel* MakeTitleLabel(HWND parent, const BookPictures& pictures, int32_t clientWidth,
                            const WCHAR* text) {
  auto* label = new SimpleLabel(pictures.Get(1342), 0);
  if (!label->Create(parent, Talebook().resources, 0, 23, pictures.Width(1245, clientWidth),
                     pictures.Height(1245, 22))) {
    delete label;
    return nullptr;
  }
  label->SetImage(pictures.Get(1245), nullptr, 3);
  label->SetFont(15, 0x00FFFFFF, kUiFontFace, 1, 0, DT_LEFT | DT_VCENTER);
  label->SetMargins(0, 5, 0, 0);
  label->SetFrame(0);
  label->SetText(text);
  return label;
}

SimpleLabel* MakeSubtitleLabel(HWND parent, const BookPictures& pictures, const WCHAR* text,
                               int32_t bold) {
  auto* label = new SimpleLabel(pictures.Get(1342), 0);
  if (!label->Create(parent, Talebook().resources, 29, 57, pictures.Width(1335, 182),
                     pictures.Height(1335, 24))) {
    delete label;
    return nullptr;
  }
  label->SetImage(pictures.Get(1335), pictures.Get(1336), 3);
  label->SetFont(12, 0x00FFFFFF, kUiFontFace, bold, 0, DT_LEFT | DT_VCENTER);
  label->SetMargins(0, 5, 0, 0);
  label->SetFrame(0);
  label->SetText(text);
  return label;
}

void CloseWholeLibrary() {
  const std::vector<HWND> open = UiOpenDialogs();
  if (!open.empty()) PostMessageW(open.front(), kUiMsgCloseDialogs, 0, 0);
}

SimpleCheckList* MakeRowList(HWND parent, TransListSource* source, const BookPictures& pictures,
                             int32_t x, int32_t y, int32_t w, int32_t h, int32_t points,
                             uint16_t navigation) {
  auto* list =
      new SimpleCheckList(source, pictures.Get(1111), pictures.Get(1112), pictures.Get(1108),
                          pictures.Get(1113), pictures.Get(1364), pictures.Get(1368),
                          pictures.Get(1286), pictures.Get(1287), pictures.Get(1342), navigation);
  if (!list->Create(parent, Talebook().resources, x, y, w, h)) {
    delete list;
    return nullptr;
  }
  list->SetFont(points, 0, kUiFontFace, 1, 0, DT_LEFT | DT_VCENTER);
  list->SetFrame(0);
  list->SetFocus();
  return list;
}
