// GUI kit resource manager: fonts, bitmaps and colours by id or index, the
// built-in fonts and the default colour table.
#include "peg/pegresource.h"

#include <array>
#include <map>
#include <utility>
#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include "peg/pegbitmaplog.h"
#include "peg/pegkit.h"
#include "pegglyphruns.h"
#include "pegstrikes.h"

namespace {

// Index 0 matters beyond its own use: PegGetColour falls back to that slot for an index out of
// range.
constexpr PegColour kDefaultColours[16] = {
    PegRgb(0, 0, 0),       PegRgb(191, 0, 0),   PegRgb(0, 191, 0),   PegRgb(191, 191, 0),
    PegRgb(0, 0, 191),     PegRgb(191, 0, 191), PegRgb(0, 191, 191), PegRgb(192, 192, 192),
    PegRgb(128, 128, 128), PegRgb(255, 0, 0),   PegRgb(0, 255, 0),   PegRgb(255, 255, 0),
    PegRgb(0, 0, 255),     PegRgb(255, 0, 255), PegRgb(0, 255, 255), PegRgb(255, 255, 255)};

struct Resources {
  // Guards the tables, the log and the runs. Colours are written under it too but read without it.
  std::mutex lock;
  // Indexed by id, with null for ids not in use. The tables do not own what they point to.
  std::vector<const PegBitmap*> bitmaps;
  std::vector<const PegFont*> fonts;
  bool logAsks = false;
  std::map<DWORD, bool> asked;  // while logAsks
  // Runs of the installed fonts' pages, made on their first text; a page
  // is known by its header, which holds where its rows and offsets lie.
  struct Runs {
    // A copy and not a pointer, so that a different page later placed at the same address can be
    // told apart.
    PegFont header;
    std::unique_ptr<PegPageRuns> runs;
  };
  std::vector<std::unique_ptr<Runs>> runs;
  // Read on every drawing call: kept lock-free.
  std::array<std::atomic<PegColour>, 256> colours{};
  // Entries from here on are not handed out, even if an earlier install filled them.
  std::atomic<size_t> colourCount{0};
};

// Decoded once, on first use. The vector is sized before decoding and never changes, so the page
// addresses stay valid for the run slots and the font table.
const std::vector<PegFontPages>& BuiltinFonts() {
  static const std::vector<PegFontPages> fonts = [] {
    std::vector<PegFontPages> v(kPegStrikeCount);
    for (size_t i = 0; i < kPegStrikeCount; ++i)
      PegFontFromWire(kPegStrikes[i].data, kPegStrikes[i].size, 0, &v[i]);
    return v;
  }();
  return fonts;
}

// Runs of the built-in pages, each character's made the first time it is
// drawn: making them all at the first text cost every program's start.
struct BuiltinRunSlot {
  const PegFont* page = nullptr;
  std::unique_ptr<PegPageRuns> runs;
};

// One slot for each built-in page, all created on the first call and fixed from then on, so they
// are searched without the lock.
const std::vector<std::unique_ptr<BuiltinRunSlot>>& BuiltinRunSlots() {
  static const std::vector<std::unique_ptr<BuiltinRunSlot>> slots = [] {
    std::vector<std::unique_ptr<BuiltinRunSlot>> v;
    for (const PegFontPages& f : BuiltinFonts())
      for (const PegFont& page : f.pages) {
        v.push_back(std::make_unique<BuiltinRunSlot>());
        v.back()->page = &page;
        v.back()->runs = std::make_unique<PegPageRuns>(&page);
      }
    return v;
  }();
  return slots;
}

// Compares where the rows and offsets lie, not what they hold.
bool SameHeader(const PegFont& a, const PegFont& b) {
  return a.data == b.data && a.offsets == b.offsets && a.first == b.first && a.last == b.last &&
         a.height == b.height && a.type == b.type && a.bytesPerRow == b.bytesPerRow;
}

// The caller holds the lock, or is Res() while no one else can reach the object. The log setting
// and its entries stay. Clearing the runs ends the pointers PegFontRuns gave out for installed
// pages.
void ResetLocked(Resources& r) {
  r.bitmaps.clear();
  r.fonts.clear();
  r.runs.clear();
  const auto& builtin = BuiltinFonts();
  for (size_t i = 0; i < kPegStrikeCount; ++i) {
    const WORD id = kPegStrikes[i].id;
    // The table grows just far enough: id 5 makes it 6 long, with null in the gaps.
    if (r.fonts.size() <= id) r.fonts.resize(id + 1u, nullptr);
    r.fonts[id] = builtin[i].Font();
  }
  for (size_t i = 0; i < 16; ++i) r.colours[i] = kDefaultColours[i];
  r.colourCount = 16;
}

// Allocated and never deleted, so the lock and tables are still there for calls made while the
// program exits.
Resources& Res() {
  static Resources* r = [] {
    auto* res = new Resources;
    ResetLocked(*res);
    return res;
  }();
  return *r;
}

template <class T>
const T* ById(const std::vector<const T*>& table, DWORD id) {
  return id == 0 || id >= table.size() ? nullptr : table[id];
}

template <class T>
void Enter(std::vector<const T*>& table, DWORD id, const T* what) {
  // The upper limit keeps one id from growing the table beyond 65536 entries.
  if (id == 0 || id > 0xFFFF) return;
  if (table.size() <= id) table.resize(id + 1u, nullptr);
  table[id] = what;
}

}  // namespace

// Adds to what is there: an id already in use gets the new entry, others stay. Font and bitmap
// lists end at a null entry, strings and colours come with a count.
void PegInstallResources(const PegResourceRecord& record) {
  for (size_t i = 0; record.strings && i < record.stringCount; ++i)
    PegAddStringTable(&record.strings[i]);
  {
    Resources& r = Res();
    std::lock_guard<std::mutex> g(r.lock);
    // Fonts installed anew may reuse the memory of earlier ones.
    if (record.fonts && record.fonts->font) r.runs.clear();
    for (const PegFontEntry* e = record.fonts; e && e->font; ++e) Enter(r.fonts, e->id, e->font);
    for (const PegBitmapEntry* e = record.bitmaps; e && e->bitmap; ++e)
      Enter(r.bitmaps, e->id, e->bitmap);
    for (size_t i = 0; record.colours && i < record.colourCount && i < r.colours.size(); ++i) {
      // Stored before the count is raised, so a reader without the lock that sees the new count
      // also finds the colour. A record shorter than the present table leaves the later colours
      // alone.
      r.colours[i] = record.colours[i];
      if (r.colourCount <= i) r.colourCount = i + 1;
    }
  }
  if (PegKit* kit = PegKit::Current()) {
    // Posted after the lock is released, so the queue's lock is never taken inside this one.
    PegMessage m(kPegMsgResources, &kit->Presentation());
    kit->Queue().Post(m);
  }
}

const PegBitmap* PegGetBitmap(DWORD id) {
  Resources& r = Res();
  std::lock_guard<std::mutex> g(r.lock);
  const PegBitmap* b = ById(r.bitmaps, id);
  // The latest answer replaces the earlier one: an id asked for in vain and again after its
  // install ends up true.
  if (r.logAsks && id != 0) r.asked[id] = b != nullptr;
  return b;
}

void PegEnableBitmapLog(bool on) {
  Resources& r = Res();
  std::lock_guard<std::mutex> g(r.lock);
  r.logAsks = on;
  // Switching off drops what was gathered; switching on again starts empty.
  if (!on) r.asked.clear();
}

std::map<DWORD, bool> PegTakeBitmapLog() {
  Resources& r = Res();
  std::lock_guard<std::mutex> g(r.lock);
  // Hands the entries over and leaves the log empty, so the next call reports only later requests.
  return std::exchange(r.asked, {});
}

const PegFont* PegGetFont(DWORD id) {
  Resources& r = Res();
  std::lock_guard<std::mutex> g(r.lock);
  return ById(r.fonts, id);
}

PegColour PegGetColour(BYTE index) {
  const Resources& r = Res();
  return index < r.colourCount ? r.colours[index].load(std::memory_order_relaxed)
                               : r.colours[0].load(std::memory_order_relaxed);
}

size_t PegColourCount() { return Res().colourCount; }

// Back to the built-in fonts and 16 colours, with no bitmaps. Unlike an install it posts no
// message.
void PegResetResources() {
  Resources& r = Res();
  std::lock_guard<std::mutex> g(r.lock);
  ResetLocked(r);
}

// Matches by address, so a copy of a built-in page is not found.
PegPageRuns* PegBuiltinRuns(const PegFont* page) {
  for (const auto& slot : BuiltinRunSlots())
    if (slot->page == page) return slot->runs.get();
  return nullptr;
}

// Built-in pages are found first, without the lock. For others both address and header must match,
// or new runs are made.
PegPageRuns* PegFontRuns(const PegFont* page) {
  if (page == nullptr) return nullptr;
  if (PegPageRuns* builtin = PegBuiltinRuns(page)) return builtin;
  Resources& r = Res();
  std::lock_guard<std::mutex> g(r.lock);
  for (const auto& k : r.runs)
    if (k->runs->Page() == page && SameHeader(k->header, *page)) return k->runs.get();
  auto made = std::make_unique<Resources::Runs>();
  made->header = *page;
  made->runs = std::make_unique<PegPageRuns>(page);
  r.runs.push_back(std::move(made));
  // Stays valid when the vector grows, since each entry is allocated on its own. It ends with the
  // next install that brings fonts, or with a reset.
  return r.runs.back()->runs.get();
}

// Looks among the built-in fonts, not in the id table, so installing a font under the same id does
// not change the default. Null if no built-in font has that id.
const PegFont* PegDefaultFont() {
  const auto& builtin = BuiltinFonts();
  for (size_t i = 0; i < kPegStrikeCount; ++i)
    if (kPegStrikes[i].id == kPegFontDefault) return builtin[i].Font();
  return nullptr;
}
