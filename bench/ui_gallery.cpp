// bench-links: uilayer_screenwidgets uilayer_screenwidgets_gallery
// A full redraw of the gallery screen (every widget the layout builders
// make, compiled from its layout text: title band, notebook on the widgets
// page, drop-down, keys, buttons, prompt, animation, table, time chart,
// status bar and the drawer) through the presentation manager's pending
// drawing, against the screen filling the whole 240 x 297 screen with one
// colour; median of rounds, alternating, in the same run. Held to 10x.
#include <benchmark/benchmark.h>

#include <deque>
#include <vector>

#include "kitfill.h"
#include "peg/pegkit.h"
#include "peg/pegresource.h"
#include "peg/pegstring.h"
#include "ui/basecontrol.h"
#include "ui/guiengine.h"
#include "ui/layoutloader.h"
#include "ui/widgetbuilders.h"

// Builds one screen from layout tables and times batches of full redraws of it against plain
// fills. Bitmaps and strings are installed first, the tables are filled and wrapped in a reader
// that the engine is pointed at, and Gallery then makes its children from the node found in those
// tables. The kit, tables and reader are locals of the benchmark function, while the pixel data
// has static storage. Setup and the first drawing are done before timing starts.
void FillGalleryLayouts(LayoutTables* tables);

namespace {

constexpr int kRounds = 9;
constexpr int kSteps = 20;

// The id 120 is also the one looked up in the layout tables. The rectangle's corners are
// inclusive, so 0 to 239 by 0 to 296 covers the kit's 240 x 297.
class Gallery : public CBaseControl {
 public:
  explicit Gallery(const LayoutNode* node)
      : CBaseControl(120, {0, 0, 239, 296}, 0, nullptr, node) {}
  bool CreateChildren() override { return LoadChildren(); }
};

void InstallBitmaps() {
  struct Solid {
    DWORD id;
    int w, h;
    PegColour c;
  };
  static const Solid kSolids[] = {
      {600, 230, 30, PegRgb(20, 60, 140)},   {601, 110, 20, PegRgb(230, 230, 230)},
      {602, 110, 20, PegRgb(120, 170, 240)}, {603, 51, 41, PegRgb(40, 150, 60)},
      {604, 51, 41, PegRgb(20, 90, 30)},     {605, 32, 32, PegRgb(220, 40, 40)},
      {606, 32, 32, PegRgb(240, 200, 40)},   {607, 240, 147, PegRgb(90, 90, 110)},
      {608, 240, 147, PegRgb(60, 60, 80)},   {610, 25, 38, PegRgb(0, 120, 200)},
      {611, 25, 38, PegRgb(0, 60, 120)},     {612, 24, 38, PegRgb(0, 120, 200)},
      {613, 24, 38, PegRgb(0, 60, 120)},     {614, 32, 25, PegRgb(250, 180, 0)},
      {615, 240, 257, PegRgb(30, 50, 90)},   {15, 14, 14, PegRgb(0, 160, 0)},
      {16, 14, 14, PegRgb(200, 200, 200)}};
  static std::deque<std::vector<WORD>> pixels;
  // A deque, because entries keeps the address of each element: adding at the end leaves earlier
  // elements in place, where a growing vector would move them and leave those addresses dangling.
  static std::deque<PegBitmap> bitmaps;
  static std::vector<PegBitmapEntry> entries;
  for (const Solid& s : kSolids) {
    // One WORD per pixel, all of one colour: bitmap 600 takes 230 * 30 = 6900 of them.
    pixels.emplace_back(static_cast<size_t>(s.w * s.h), s.c);
    bitmaps.push_back({0, 16, static_cast<WORD>(s.w), static_cast<WORD>(s.h), 0, 0,
                       reinterpret_cast<const BYTE*>(pixels.back().data())});
    entries.push_back({&bitmaps.back(), s.id, 0});
  }
  // No count goes into the record, so this null entry marks the end of the list.
  entries.push_back({nullptr, 0, 0});
  PegResourceRecord rec;
  // Taken only after the last push_back, as growth could move the array.
  rec.bitmaps = entries.data();
  PegInstallResources(rec);
  static const PegStringEntry kStrings[] = {
      {300, u"January"},   {301, u"February"}, {302, u"March"},    {303, u"April"},
      {304, u"May"},       {305, u"June"},     {306, u"July"},     {307, u"August"},
      {308, u"September"}, {309, u"October"},  {310, u"November"}, {311, u"December"},
      {320, u"Su"},        {321, u"Mo"},       {322, u"Tu"},       {323, u"We"},
      {324, u"Th"},        {325, u"Fr"},       {326, u"Sa"},       {330, u"Calendar"}};
  PegAddStringTable(kStrings, sizeof kStrings / sizeof kStrings[0]);
}

void BM_GalleryRedrawAgainstPlainFill(benchmark::State& state) {
  RegisterWidgetBuilders();
  PegKit kit(240, 297);
  InstallBitmaps();
  LayoutTables tables;
  FillGalleryLayouts(&tables);
  LayoutReader reader(&tables, nullptr);
  CGuiEngine::Instance()->SetLayoutReader(&reader);
  const LayoutNode* node = nullptr;
  // node stays null if no screen has this id.
  for (const LayoutScreenEntry& e : tables.screens)
    if (e.id == 120) node = e.descriptor->controls;
  auto* screen = new Gallery(node);
  kit.Presentation().Add(screen);
  const bool built = screen->CreateChildren();
  // The widgets page of the notebook.
  if (PegThing* notebook = screen->Find(40, true)) {
    kit.Presentation().SetCurrentThing(notebook);
    notebook->Message(PegMessage(kPegMsgKeyDown, notebook, kPegKeyRight));
  }
  kit.Presentation().Execute();
  kit.Presentation().DrawPending();

  double ratio = 0;
  for (auto _ : state) {
    const KitTimes t = TimeAgainstPlainFill(kit, screen->Rect(), kSteps, kRounds, [&] {
      for (int i = 0; i < kSteps; ++i) {
        // Needed in each step, or DrawPending would have nothing left to draw after the first.
        screen->Invalidate();
        kit.Presentation().DrawPending();
      }
    });
    // Both times cover kSteps steps, so the ratio needs no division; the counters below turn
    // seconds per batch into microseconds per step.
    ratio = t.work / t.fill;
    state.counters["redraw_us"] = t.work / kSteps * 1e6;
    state.counters["fill_us"] = t.fill / kSteps * 1e6;
  }
  // Read this with the ratio: a screen lacking some children has less to draw.
  state.counters["built"] = built ? 1 : 0;
  state.counters["ratio"] = ratio;
  state.counters["limit"] = 10;
  // The reader dies with this function, so the engine must not keep its address.
  CGuiEngine::Instance()->SetLayoutReader(nullptr);
}
BENCHMARK(BM_GalleryRedrawAgainstPlainFill)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
