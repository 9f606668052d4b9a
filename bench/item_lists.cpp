// bench-links: applists objectstore_testsupport sqlite3
// Opening the waypoint list over 1,000 stored waypoints: the provider's
// load with the distances from the reference position and the
// nearest-first sort, and the rows filled into the list widget and drawn
// (a row shows what the name cache keeps), against a raw SQLite query of
// the same names and positions plus a plain fill of the list's rectangle,
// held to 5x; a one-row scroll of the drawn list against the plain fill,
// held to 4x. Medians of alternating rounds in the same run.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "benchstats.h"
#include "support/userstore.h"
#include "items/namecache.h"
#include "lists/itemlists.h"
#include "peg/pegkit.h"
#include "ui/listcontrol.h"
#include "ui/textutils.h"
#include "ui/virtuallist.h"
#include "userdata/udsfunctions.h"

namespace {

constexpr int kWaypoints = 1000;
constexpr int kRounds = 5;
const PegRect kListRect{29, 72, 211, 290};

std::u16string Name(int i) {
  char b[32];
  std::snprintf(b, sizeof b, "Point %04d", i);
  return std::u16string(b, b + std::strlen(b));
}

class Store : public benchsupport::UserStore {
 public:
  Store() : UserStore("bench_lists") {
    m_ctx.BeginTransOrThrow();
    for (int i = 0; i < kWaypoints; ++i) {
      WaypointRecord out;
      StoreNewWaypoint(WaypointDetails(), m_ctx, Name(i).c_str(),
                       UdsMapPosition{700000 + 37 * i, 4600000 + 11 * i}, u"Flag", out);
    }
    UdsThrowIfFailed(m_ctx.Commit());
    Install();

    sqlite3_open((Root() / "names.db").string().c_str(), &m_db);
    sqlite3_exec(m_db, "CREATE TABLE waypoint(name TEXT, lat REAL, lon REAL)", nullptr, nullptr,
                 nullptr);
    sqlite3_exec(m_db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(m_db, "INSERT INTO waypoint VALUES(?,?,?)", -1, &st, nullptr);
    for (int i = 0; i < kWaypoints; ++i) {
      const std::u16string n = Name(i);
      sqlite3_bind_text16(st, 1, n.c_str(), static_cast<int>(n.size() * 2), SQLITE_TRANSIENT);
      sqlite3_bind_double(st, 2, (4600000 + 11 * i) * 1e-5);
      sqlite3_bind_double(st, 3, (700000 + 37 * i) * 1e-5);
      sqlite3_step(st);
      sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    sqlite3_exec(m_db, "COMMIT", nullptr, nullptr, nullptr);
  }
  ~Store() override {
    sqlite3_close(m_db);
    CWaypointNameCache::Instance().Clear();
  }
  // The names and positions as SQLite hands them out.
  size_t Query() {
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(m_db, "SELECT name, lat, lon FROM waypoint", -1, &st, nullptr);
    size_t n = 0;
    double sum = 0;
    while (sqlite3_step(st) == SQLITE_ROW) {
      std::u16string name(static_cast<const char16_t*>(sqlite3_column_text16(st, 0)));
      sum += sqlite3_column_double(st, 1) + sqlite3_column_double(st, 2);
      n += name.size() != 0;
    }
    sqlite3_finalize(st);
    benchmark::DoNotOptimize(sum);
    return n;
  }

 private:
  sqlite3* m_db = nullptr;
};

void Fill(PegKit& kit, const PegRect& rect) {
  PegBrush fill;
  fill.filled = true;
  fill.fill = PegRgb(30, 60, 90);
  fill.width = 0;
  kit.Screen().BeginDraw(nullptr);
  kit.Screen().Rectangle(rect, fill);
  kit.Screen().EndDraw();
}

void BM_WaypointListOpenAndScroll(benchmark::State& state) {
  Store store;
  CWaypointNameCache::Instance().Load();
  PegKit kit(240, 297);
  auto* window = new PegWindow({0, 0, 239, 296}, kPegFrameNone);
  kit.Presentation().Add(window);
  auto* list = new CVirtualListControl(1012, kListRect);
  window->Add(list);
  list->Initialize();
  kit.Presentation().DrawPending();

  double openRatio = 0, scrollRatio = 0;
  for (auto _ : state) {
    std::vector<double> open, query, scroll, fill;
    for (int r = 0; r < kRounds; ++r) {
      open.push_back(Seconds([&] {
        CWPItemProvider provider;
        provider.SetSortOption(provider.GetSortOptions()[0]);
        provider.Load();
        provider.Sort();
        if (provider.GetCount() != kWaypoints)
          std::fprintf(stderr, "listed %d of %d\n", provider.GetCount(), kWaypoints);
        list->ClearItems();
        for (int i = 0; i < provider.GetCount(); ++i) {
          const std::u16string text = FitTextToWidth(provider.GetText(i), list, 39, 32);
          list->AddItem(text.c_str(), 0xD0000041, 110, 112, provider.GetIcon(i), 39);
        }
        list->Refresh();
        list->Invalidate();
        kit.Presentation().DrawPending();
      }));
      query.push_back(Seconds([&] {
        benchmark::DoNotOptimize(store.Query());
        Fill(kit, kListRect);
      }));
      // One row further down than the rows shown: the list scrolls by one.
      CDescriptorList* inner = list->InnerList();
      inner->SetCurrent(0);
      inner->SetCurrent(inner->VisibleCount() - 1);
      kit.Presentation().DrawPending();
      scroll.push_back(Seconds([&] {
        inner->SetCurrent(inner->GetCurrentIndex() + 1);
        kit.Presentation().DrawPending();
      }));
      fill.push_back(Seconds([&] { Fill(kit, kListRect); }));
      kit.Screen().ClearJournal();
    }
    openRatio = Median(open) / Median(query);
    scrollRatio = Median(scroll) / Median(fill);
    state.counters["open_ms"] = Median(open) * 1e3;
    state.counters["sqlite_fill_ms"] = Median(query) * 1e3;
    state.counters["scroll_us"] = Median(scroll) * 1e6;
    state.counters["fill_us"] = Median(fill) * 1e6;
  }
  state.counters["open_ratio"] = openRatio;
  state.counters["open_limit"] = 5;
  state.counters["scroll_ratio"] = scrollRatio;
  state.counters["scroll_limit"] = 4;
}
BENCHMARK(BM_WaypointListOpenAndScroll)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
