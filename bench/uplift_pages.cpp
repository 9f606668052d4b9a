// bench-links: uplift
// The wizard's step from the welcome page to the licence page with a 50 KB
// licence RTF (the page made, the RTF streamed into its rich edit box and
// drawn) against DrawTextW of the RTF's plain text into the same box, both
// in the same run, median of repetitions (limit 3). Both sides run on one
// processor, the wizard's thread on the one the draw uses, so that a slower
// processor of a shared host weighs on both alike.
#include <benchmark/benchmark.h>
#include <ce/framebuffer.h>
#include <ce/pcpaths.h>
#include <ce/setupapi.h>
#include <ce/uiscript.h>
#include <sched.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "benchstats.h"
#include "link/usbendpoint.h"
#include "uplift/wizard.h"

namespace {

// Rounds measured, after rounds left out for both sides: the first page
// changes and draws fault in the heap's fresh pages.
constexpr int kWarmRounds = 3;
constexpr int kRounds = 31;

std::string Licence() {
  std::string rtf = "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0\\fs16 {\\b Licence}\\par\n";
  for (int i = 0; rtf.size() < 50 * 1024; ++i)
    rtf += "Clause " + std::to_string(i) +
           ": the software is licensed, not sold, and comes without warranty.\\par\n";
  return rtf + "}\n";
}

void Play(const std::string& script) {
  std::string error;
  ce::run_ui_script(script, &error);
}

void BM_WelcomeToLicenceAgainstDrawText(benchmark::State& state) {
  ce::use_pc_screen();
  char tmpl[] = "/tmp/uplift_benchXXXXXX";
  const std::string root = ::mkdtemp(tmpl);
  std::filesystem::create_directories(root + "/Pkg/LNG");
  char self[4096] = {};
  const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
  const std::filesystem::path build =
      std::filesystem::path(std::string(self, n > 0 ? size_t(n) : 0)).parent_path().parent_path();
  std::error_code missing;
  if (!std::filesystem::copy_file(build / "uplift_package/LNG/En.dll", root + "/Pkg/LNG/En.dll",
                                  missing)) {
    state.SkipWithError("needs uplift_package/LNG/En.dll (the whole tree built)");
    std::filesystem::remove_all(root);
    return;
  }
  const std::string rtf = Licence();
  std::ofstream(root + "/Pkg/LNG/En_Lic.rtf") << rtf;
  std::ofstream(root + "/Pkg/ovnFWUpd.xml") << "<ovnFWUpdate target-model=\"0140\"/>";
  ce::set_pc_root(root);
  uplift::SetProgramFolderForTest(u"C:\\Pkg\\");
  ::setenv("LANG", "en_GB", 1);
  ce::usb_plug(GUID_CLASS_KSD, uplift::kVendorId, uplift::kProductId, root + "/cable", u"KSD",
               u"01400001");
  const std::u16string plain = ce::rtf_plain_text(rtf);
  double ratio = 0, page_ms = 0, draw_ms = 0;
  // Threads started from here on (the wizard's) inherit the one processor.
  cpu_set_t all, one;
  const int cpu = sched_getcpu();
  const bool pinned = cpu >= 0 && sched_getaffinity(0, sizeof all, &all) == 0;
  if (pinned) {
    CPU_ZERO(&one);
    CPU_SET(cpu, &one);
    sched_setaffinity(0, sizeof one, &one);
  }
  for (auto _ : state) {
    std::vector<double> pages, draws;
    for (int r = 0; r < kWarmRounds + kRounds; ++r) {
      uplift::CUpliftApp app;
      std::thread ui([&] {
        app.InitInstance();
        app.ExitInstance();
      });
      while (!app.m_sheet.load() || app.m_sheet.load()->WizardButtons() != PSWIZB_NEXT)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      Play("idle");
      uplift::ovnCFWSheet& sheet = *app.m_sheet.load();
      RECT next{};
      GetWindowRect(GetDlgItem(sheet.m_hWnd, ID_WIZNEXT), &next);
      const std::string tap = "tap " + std::to_string((next.left + next.right) / 2) + " " +
                              std::to_string((next.top + next.bottom) / 2) + "; idle";
      const double page = Seconds([&] { Play(tap); }) * 1e3;
      HWND box = GetDlgItem(sheet.m_licence.m_hWnd, 1013);
      RECT rect{};
      GetClientRect(box, &rect);
      HDC dc = GetDC(box);
      // The rich edit box's own font: the dialogs' "MS Sans Serif" at 8 points.
      LOGFONTW lf{};
      lf.lfHeight = -11;
      const std::u16string face = u"MS Sans Serif";
      std::copy(face.begin(), face.end(), lf.lfFaceName);
      HFONT font = CreateFontIndirectW(&lf);
      HGDIOBJ old = SelectObject(dc, font);
      const double draw =
          Seconds([&] { DrawTextW(dc, plain.c_str(), -1, &rect, DT_LEFT | DT_WORDBREAK); }) * 1e3;
      if (r >= kWarmRounds) {
        pages.push_back(page);
        draws.push_back(draw);
      }
      SelectObject(dc, old);
      DeleteObject(font);
      ReleaseDC(box, dc);
      ce::input_close();
      ui.join();
    }
    page_ms = Median(pages);
    draw_ms = Median(draws);
    ratio = page_ms / draw_ms;
  }
  if (pinned) sched_setaffinity(0, sizeof all, &all);
  ce::usb_unplug(root + "/cable");
  std::filesystem::remove_all(root);
  state.counters["page_ms"] = page_ms;
  state.counters["drawtext_ms"] = draw_ms;
  state.counters["ratio"] = ratio;
  state.counters["limit"] = 3.0;
}
BENCHMARK(BM_WelcomeToLicenceAgainstDrawText)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
