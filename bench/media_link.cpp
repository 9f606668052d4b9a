// bench-links: appmedia items objectstore_testsupport
// The media application's count request (210) as it really travels: a
// copy-data send from the media window to the navigation window on its own
// thread, the request handled there and its reply sent back, against
// CountMediaUses alone on the same store (400 waypoints and 100 geocaches,
// 1,000 attached files, the counted one on a waypoint and a geocache), held
// to 1.3x. Medians of alternating rounds in the same run.
#include <benchmark/benchmark.h>

#include <ce/bytes.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "benchstats.h"
#include "support/userstore.h"
#include "ce/winuser.h"
#include "items/itemstore.h"
#include "media/medialink.h"
#include "userdata/udsfunctions.h"
#include "userdata/udsgeocache.h"
#include "userdata/udsmedia.h"

namespace {

// Fills a store with waypoints, geocaches and their media lists, then times one media count two
// ways. The benchmark thread owns the media window, and a second thread owns the navigation window
// and pumps its messages. A request goes out through SendMessageW, NavProc hands it to
// HandleMediaAppMessage, and MediaProc puts the answer in g_reply. The direct side calls
// CountMediaUses on a context borrowed from the same store, which must therefore be built before
// either side runs.
constexpr int kWaypoints = 400;
constexpr int kGeocaches = 100;
constexpr int kFilesEach = 2;  // per waypoint and geocache
constexpr int kRequests = 50;
constexpr int kRounds = 5;
constexpr const char16_t* kCounted = u"\\SDMMC Card\\Photos\\counted.jpg";

// Widens byte by byte, so the prefix has to be ASCII. The number is padded to five digits: "GC"
// and 7 give "GC00007".
std::u16string Name(const char* prefix, int i) {
  char b[48];
  std::snprintf(b, sizeof b, "%s%05d", prefix, i);
  return std::u16string(b, b + std::strlen(b));
}

// Each item is committed before its media is written, because the media calls take the record that
// the store call filled in.
class Store : public benchsupport::UserStore {
 public:
  Store() : UserStore("bench_media") {
    for (int i = 0; i < kWaypoints; ++i) {
      WaypointRecord out;
      m_ctx.BeginTransOrThrow();
      StoreNewWaypoint(WaypointDetails(), m_ctx, Name("Point ", i).c_str(),
                       UdsMapPosition{700000 + i, 4600000 + i}, u"Flag", out);
      m_ctx.CommitOrThrow();
      std::vector<std::u16string> files;
      // The index runs on across items, so no two share a file: waypoint 3 gets wp00006.jpg and
      // wp00007.jpg.
      for (int f = 0; f < kFilesEach; ++f)
        files.push_back(Name("\\SD\\wp", i * kFilesEach + f) + u".jpg");
      // Only waypoint 200 gets the counted path, as a third file.
      if (i == kWaypoints / 2) files.push_back(kCounted);
      WriteWaypointMedia(out, files);
    }
    for (int i = 0; i < kGeocaches; ++i) {
      GeocacheDetails d;
      d.cacheId = Name("GC", i);
      d.name = Name("Cache ", i);
      d.position = UdsMapPosition{800000 + i, 4500000 + i};
      GeocacheRecord out;
      m_ctx.BeginTransOrThrow();
      StoreNewGeocache(d, m_ctx, out);
      m_ctx.CommitOrThrow();
      std::vector<std::u16string> files;
      for (int f = 0; f < kFilesEach; ++f)
        files.push_back(Name("\\SD\\gc", i * kFilesEach + f) + u".jpg");
      if (i == kGeocaches / 2) files.push_back(kCounted);
      WriteGeocacheMedia(out, files);
    }
    Install();
  }
};

// Stays at -1 until a well-formed reply arrives, which keeps a missing answer apart from a count
// of zero.
std::atomic<int32_t> g_reply{-1};

LRESULT MediaProc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  if (m == WM_COPYDATA) {
    const auto* cds = reinterpret_cast<const COPYDATASTRUCT*>(lp);
    // The size is checked before the four bytes are read as a little-endian number.
    if (cds->dwData == 210 && cds->cbData == 4)
      g_reply = static_cast<int32_t>(ce::get_le32(static_cast<const uint8_t*>(cds->lpData)));
    return 1;
  }
  return DefWindowProcW(w, m, wp, lp);
}

LRESULT NavProc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  HandleMediaAppMessage(m, wp, lp);
  return DefWindowProcW(w, m, wp, lp);
}

void BM_CountRequestThroughTheWindows(benchmark::State& state) {
  Store store;
  WNDCLASSW media{}, nav{};
  media.lpfnWndProc = MediaProc;
  media.lpszClassName = u"BenchSonapix";
  nav.lpfnWndProc = NavProc;
  nav.lpszClassName = u"BenchBrenlo";
  RegisterClassW(&media);
  RegisterClassW(&nav);
  HWND mediaWindow = CreateWindowExW(0, u"BenchSonapix", u"Sonapix", 0, 0, 0, 10, 10, nullptr,
                                     nullptr, nullptr, nullptr);
  std::promise<HWND> made;
  // A window's messages are handled by the thread that created it, so the window is made inside
  // this thread and its handle passed out through the promise.
  std::thread ui([&made] {
    made.set_value(CreateWindowExW(0, u"BenchBrenlo", u"Brenlo", 0, 0, 0, 10, 10, nullptr, nullptr,
                                   nullptr, nullptr));
    MSG m;
    while (GetMessageW(&m, nullptr, 0, 0) > 0) DispatchMessageW(&m);
  });
  HWND navWindow = made.get_future().get();
  // Room for 260 UTF-16 units. The path fills 30 of them, and the zeros left behind it terminate
  // the string.
  std::vector<uint8_t> bytes(520, 0);
  const std::u16string path = kCounted;
  for (size_t i = 0; i < path.size(); ++i) ce::put_le16(bytes.data() + 2 * i, path[i]);
  COPYDATASTRUCT cds{210, 520, bytes.data()};
  double ratio = 0;
  int32_t direct = 0;
  for (auto _ : state) {
    std::vector<double> link, alone;
    for (int r = 0; r < kRounds; ++r) {
      // SendMessageW returns only once NavProc has finished, so each pass times a full round trip.
      link.push_back(Seconds([&] {
        for (int i = 0; i < kRequests; ++i)
          SendMessageW(navWindow, WM_COPYDATA, reinterpret_cast<WPARAM>(mediaWindow),
                       reinterpret_cast<LPARAM>(&cds));
      }));
      alone.push_back(Seconds([&] {
        for (int i = 0; i < kRequests; ++i) {
          // The request takes its own context each time, as this does.
          UdsContextPtr* c = store.GetUDSContext();
          direct = CountMediaUses(*c, kCounted);
          store.ReleaseUDSContext(c);
        }
      }));
    }
    // Both medians cover kRequests calls, so the ratio needs no scaling, while the counters below
    // divide to get milliseconds per request.
    ratio = Median(link) / Median(alone);
    state.counters["link_ms"] = Median(link) * 1e3 / kRequests;
    state.counters["count_ms"] = Median(alone) * 1e3 / kRequests;
  }
  state.counters["reply"] = g_reply.load();
  state.counters["count"] = direct;
  state.counters["ratio"] = ratio;
  state.counters["limit"] = 1.3;
  // WM_QUIT makes GetMessageW return 0 and ends the loop; without it the join would wait forever.
  PostThreadMessageW(GetWindowThreadProcessId(navWindow, nullptr), WM_QUIT, 0, 0);
  ui.join();
  DestroyWindow(mediaWindow);
}
BENCHMARK(BM_CountRequestThroughTheWindows)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
