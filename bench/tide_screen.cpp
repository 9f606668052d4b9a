// clang-format off
// bench-links: tidescreens tideengine_testsupport mapengine_testsupport brenlomain brenloscreens_testsupport platform_display
// clang-format on
// The tide station screen (45) on the program's layouts over a marine map
// image: (1) the next-day step on Brandywine Shoal (the click through the
// kit's queue, the tide day and the redraw) against evaluating the
// station's harmonic sum at every minute of the day plus one full-frame
// fill, held to 1.5x; (2) opening the screen over 500 tide stations (the
// station files, the name-sorted list, the selector and the first paint)
// then closing it, against plain reads of the 500 names from the station
// file plus one full-frame fill, held to 5x. Medians of rounds,
// alternating, in the same run.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "appcontrols/controlfactory.h"
#include "brenlo/appflowmap.h"
#include "brenlo/appsingletons.h"
#include "brenlo/screencontroller.h"
#include "brenlo/programlayouts.h"
#include "ce/files.h"
#include "kitfill.h"
#include "kx/enginefile.h"
#include "kx/enginelock.h"
#include "kx/fileservice.h"
#include "kx/imagepath.h"
#include "kxtest/mapfiles.h"
#include "mapscreens/mapimagemanager.h"
#include "navcommon/dateselection.h"
#include "navcommon/usersettings.h"
#include "tides/stationdb.h"
#include "tidescreens/tidescreens.h"
#include "tidetest/stationwriter.h"
#include "ui/guiengine.h"
#include "ui/widgetbuilders.h"
#include "ui/widgetfactory.h"

namespace {

constexpr int kRounds = 9;
// Both sides of the next-day comparison repeat their work this many times per timing, so the
// factor cancels in the ratio and only the per-step counters divide by it.
constexpr int kSteps = 10;
constexpr int kStations = 500;

LRESULT Plain(HWND w, UINT m, WPARAM wp, LPARAM lp) { return DefWindowProcW(w, m, wp, lp); }

void Settle(PegKit& kit) { SettleKit(kit); }

std::string TestData() {
  return (std::filesystem::path(TREK_BENCH_SOURCE_DIR) /
          "Obra/UnitApps/Brenlo/tides/engine/testdata")
      .string();
}

// The paint half of both references: one filled rectangle over the frame, drawn on the kit's own
// screen so that it goes through the same drawing layer as the screens it is compared with.
void Fill(PegKit& kit, const PegRect& frame) {
  PegBrush fill;
  fill.filled = true;
  fill.fill = PegRgb(30, 60, 90);
  fill.width = 0;
  kit.Screen().BeginDraw(nullptr);
  kit.Screen().Rectangle(frame, fill);
  kit.Screen().EndDraw();
}

// The program's engine, layouts and factories over a device root holding
// the marine image, which the map image manager has loaded.
struct Stage {
  // The order matters: the device root and the marine image must exist before the scan looks for
  // them, and the builders, layouts and factories are in place before SetUp.
  explicit Stage(const tidetest::Bytes& blu) {
    root = std::filesystem::temp_directory_path() / ("tidebench" + std::to_string(getpid()));
    std::filesystem::create_directories(root / "HDD" / "maps");
    ce::set_device_root(root.string());
    std::vector<kxtest::ImageMember> members = {
        {"lay_info.ini", tidetest::Bytes{std::begin(kIni), std::end(kIni) - 1}}, {"nav.blu", blu}};
    tidetest::Bytes image = kxtest::BuildMapImage(members);
    // Writes the member count, here 2, as a little-endian 32-bit value at byte offset 4 of the
    // image.
    kxtest::SetLE32(image, 4, static_cast<uint32_t>(members.size()));
    // The stream is a temporary, destroyed at the end of this statement, so the image is flushed
    // and closed before ScanAvailable reads the folder.
    std::ofstream(root / "HDD" / "maps" / "marine.imi", std::ios::binary)
        .write(reinterpret_cast<const char*>(image.data()),
               static_cast<std::streamsize>(image.size()));
    kxEngineLockTableInitStandalone();
    kxGetEngineFileHooks(&hooks);
    kxCEngineFile::InstallHooks(&hooks);
    AppPaths::Instance()->mapData = "\\HDD\\maps\\";
    AppPaths::Instance()->mediaRoot = "\\SDMMC\\";
    CMapImageManager& m = CMapImageManager::Instance();
    m.Reset();
    // The loader does nothing with the list it gets, so LoadIntoEngine goes through the manager's
    // steps without this callback loading anything.
    m.SetEngineLoader([](const std::vector<std::string>&) {});
    const MapPresentationList all = m.ScanAvailable();
    if (MapPresentationPtr p = all.FindByPath(u"\\HDD\\maps\\marine.imi")) m.Enable(p);
    m.LoadIntoEngine(kLoadAllMaps);

    RegisterWidgetBuilders();
    JoinTideScreens();
    CProfileSettings::Instance()->Active()->SetTimeFormat(1);
    brenlotest::Layouts& layouts = brenlotest::ProgramLayouts();
    reader = std::make_unique<LayoutReader>(&layouts.tables, layouts.Root());
    WNDCLASSW wc{};
    wc.lpfnWndProc = Plain;
    wc.lpszClassName = u"BenchTides";
    RegisterClassW(&wc);
    window = CreateWindowExW(0, u"BenchTides", u"", 0, 0, 0, 240, 297, nullptr, nullptr, nullptr,
                             nullptr);
    engine = CGuiEngine::Instance();
    engine->Init(window, 1, 0, 240, 297, 3, 300000);
    engine->AddFactory(&WidgetFactory::Instance());
    engine->AddFactory(ControlFactory::Instance());
    engine->SetScreenFlowMap(&map);
    engine->SetLayoutReader(reader.get());
    engine->SetControllerMaker(MakeScreenController);
    engine->SetUp(false);
    kit = engine->GetScreenManager()->Kit();
    Settle(*kit);
  }
  // The engine holds plain pointers to the reader and the flow map, both members, so it is shut
  // down and destroyed here in the body, before the members go. The window follows the engine, and
  // the device folder is removed last, once the image mount is shut down.
  ~Stage() {
    engine->Shutdown();
    CGuiEngine::Destroy();
    DestroyWindow(window);
    CMapImageManager::Instance().SetEngineLoader(nullptr);
    CMapImageManager::Instance().Reset();
    ImageMount::Shutdown();
    std::filesystem::remove_all(root);
  }
  // Settling is part of opening, so a caller that times Open also pays for the work the opening
  // left in the queue.
  void Open() {
    GetScreenController()->OpenScreen(45, 0, nullptr);
    Settle(*kit);
  }
  // Closes the top screen only if it is screen 45. If that never opened, whatever is on top stays
  // and the kit is merely settled.
  void Close() {
    auto* top = dynamic_cast<CScreenWindow*>(engine->GetRootWindow()->TopScreen());
    if (top && top->GetId() == 45) top->Close();
    Settle(*kit);
  }
  // Returns null when nothing is presented or no tide station screen is found under the first
  // window, so callers must check it.
  CTideStationScreen* Screen() const {
    PegThing* s = kit->Presentation().First();
    return s ? dynamic_cast<CTideStationScreen*>(s->Find(CTideStationScreen::kClassId, true))
             : nullptr;
  }

  static constexpr char kIni[] = "MAP_NAME=Delaware Bay\r\nMAP_TYPE=NAV_MARINE\r\n";
  std::filesystem::path root;
  // Kept as a member because its address is handed to InstallHooks and has to outlive the
  // constructor.
  kxFileHooks_t hooks{};
  std::unique_ptr<LayoutReader> reader;
  CAppScreenFlowMap map{1};
  HWND window = nullptr;
  CGuiEngine* engine = nullptr;
  PegKit* kit = nullptr;
};

// Missing constants, a screen that did not open or a date without tides each end the run with an
// error before anything is timed, so a ratio is never taken from an empty screen. The early
// returns still run the stage's destructor.
void BM_NextDayAgainstMinuteSums(benchmark::State& state) {
  const tidetest::HarmonicStation h = tidetest::ReadBrandywine(TestData());
  if (h.speeds.empty()) {
    state.SkipWithError(("no Brandywine constants in " + TestData()).c_str());
    return;
  }
  Stage stage(tidetest::BuildNavBlu({{"Brandywine Shoal Light", 38.9867, -75.1133, 17, 0, 0, 0, 1,
                                      tidetest::HarmonicTideData(h)}},
                                    tidetest::RepeatedTable(h, 2016, 3)));
  stage.Open();
  CTideStationScreen* screen = stage.Screen();
  if (screen == nullptr) {
    state.SkipWithError("screen 45 did not open");
    return;
  }
  // The date button, then 13 July 2016 as the date entry screen leaves
  // it, taken at the next message; every step then computes a day the constants cover.
  stage.kit->Queue().Post(PegMessage(PegSignalType(18, kPegSigClicked), screen, 18));
  Settle(*stage.kit);
  if (CDateSelection* picked =
          screen->ObjectMap() ? GetDateSelection(*screen->ObjectMap()) : nullptr)
    picked->Pick(13, 7, 2016);
  stage.kit->Queue().Post(PegMessage(PegSignalType(99, kPegSigClicked), screen, 99));
  Settle(*stage.kit);
  const char16_t* high = nullptr;
  if (auto* t = dynamic_cast<PegPrompt*>(screen->Find(8, true))) high = t->DataGet();
  // A text starting with a dash means the day has no tide, and another year means the picked date
  // was not taken.
  if (screen->BaseDate().wYear != 2016 || high == nullptr || high[0] == u'-') {
    state.SkipWithError("no tide day on 13 July 2016");
    return;
  }
  const PegRect frame = stage.kit->Presentation().Rect();
  double ratio = 0, sum = 0;
  // The benchmark is registered for one iteration, so the repetition comes from the rounds inside,
  // which alternate work and reference.
  for (auto _ : state) {
    std::vector<double> work, reference;
    for (int r = 0; r < kRounds; ++r) {
      work.push_back(Seconds([&] {
        for (int i = 0; i < kSteps; ++i) {
          // Each click is settled before the next is posted, so a timing holds ten complete steps
          // one after another.
          stage.kit->Queue().Post(PegMessage(PegSignalType(17, kPegSigClicked), screen, 17));
          Settle(*stage.kit);
        }
        // The clearing sits inside the timed part, so it counts towards the screen's time and not
        // the reference's.
        stage.kit->Screen().ClearJournal();
      }));
      reference.push_back(Seconds([&] {
        for (int i = 0; i < kSteps; ++i) {
          for (int minute = 0; minute < 1440; ++minute) {
            // Time in hours, moved on by a day per pass: minute 90 of the second pass (i = 1)
            // gives 4680 + 1.5 + 24 = 4705.5.
            const double hours = 4680.0 + minute / 60.0 + i * 24.0;
            // Each constituent adds amplitude times factor times the cosine of its angle. The
            // angle is in degrees, hence the conversion to radians. One timing evaluates 10 x 1440
            // = 14,400 such sums.
            for (size_t k = 0; k < h.speeds.size(); ++k)
              sum += h.amplitudes[k] * h.factors[k] *
                     std::cos((h.speeds[k] * hours + h.arguments[k] - h.phases[k]) * M_PI / 180);
          }
          // One fill per day, to match the one day that each click steps.
          Fill(*stage.kit, frame);
        }
        // Keeps the compiler from dropping the sums, whose result is not otherwise used.
        benchmark::DoNotOptimize(sum);
      }));
    }
    ratio = Median(work) / Median(reference);
    state.counters["step_us"] = Median(work) / kSteps * 1e6;
    state.counters["sums_fill_us"] = Median(reference) / kSteps * 1e6;
  }
  // Nine rounds of ten clicks make 90 steps, which lead from 13 July to 11 October 2016.
  state.counters["days_stepped"] = screen->DayOffset();
  if (auto* t = dynamic_cast<PegPrompt*>(screen->Find(8, true)))
    if (t->DataGet()[0] == u'-') state.SkipWithError("a stepped day had no tides");
  state.counters["ratio"] = ratio;
  // Reported beside the ratio for the reader; nothing here compares the two or fails the run.
  state.counters["limit"] = 1.5;
  stage.Close();
}
BENCHMARK(BM_NextDayAgainstMinuteSums)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_OpenOver500StationsAgainstNameReads(benchmark::State& state) {
  const tidetest::HarmonicStation h = tidetest::ReadBrandywine(TestData());
  if (h.speeds.empty()) {
    state.SkipWithError(("no Brandywine constants in " + TestData()).c_str());
    return;
  }
  std::vector<tidetest::StationSpec> many;
  for (int i = 0; i < kStations; ++i) {
    char name[24];
    // 7919 shares no factor with 500, so each number from 0 to 499 comes up exactly once but out
    // of order: 0, 419, 338 and so on. The list therefore has real sorting to do and no duplicate
    // names.
    std::snprintf(name, sizeof name, "Station %03d", (i * 7919) % kStations);
    many.push_back({name, 38 + i * 0.001, -75, 17, 0, 0, 0, 0, {}});
  }
  const tidetest::Bytes blu = tidetest::BuildNavBlu(many, tidetest::RepeatedTable(h, 2016, 1));
  Stage stage(blu);
  const PegRect frame = stage.kit->Presentation().Rect();
  // Set again at every opening; it stays 0 if the screen never opened, which the "stations"
  // counter then shows.
  int32_t listed = 0;
  double ratio = 0;
  for (auto _ : state) {
    std::vector<double> work, reference;
    for (int r = 0; r < kRounds; ++r) {
      work.push_back(Seconds([&] {
        // Opening and closing are timed together, and each round starts with the screen closed.
        stage.Open();
        if (CTideStationScreen* s = stage.Screen()) listed = s->StationCount();
        stage.Close();
        stage.kit->Screen().ClearJournal();
      }));
      reference.push_back(Seconds([&] {
        // The file and the database are new in every round, so each reference pays for its own
        // opening.
        ImageStationFile file;
        file.Open("nav.blu", "\\HDD\\maps\\marine.imi");
        TideStationDb db;
        db.Reset();
        db.Open(&file);
        char name[51];
        // Station numbers start at 1, so the loop runs to kStations inclusive.
        for (int k = 1; k <= kStations; ++k) db.GetStationName(k, name, sizeof name);
        benchmark::DoNotOptimize(name);
        // Closed only after the last name is read, since the database works on the file it was
        // given.
        file.Close();
        Fill(*stage.kit, frame);
      }));
    }
    ratio = Median(work) / Median(reference);
    state.counters["open_ms"] = Median(work) * 1e3;
    state.counters["reads_fill_ms"] = Median(reference) * 1e3;
  }
  state.counters["stations"] = listed;
  state.counters["ratio"] = ratio;
  state.counters["limit"] = 5;
}
BENCHMARK(BM_OpenOver500StationsAgainstNameReads)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
