// Progress display and the update log.
#include "uplift/progress.h"

#include <ce/codepage.h>

#include <atomic>
#include <cstdio>
#include <mutex>

namespace uplift {

namespace {

// Feeds the wizard's progress display and appends the update log. Texts are filled first, then
// handed to the view through WithView or to the log file through WriteEntry. One mutex guards the
// view pointer, the byte totals and the log file, while the current step is atomic and read
// without it. The mutex is not recursive and is held while the view is called, so a view must not
// call back into functions here that take it.
std::mutex g_lock;
ProgressView* g_view = nullptr;
uint64_t g_total = 0;
uint64_t g_done = 0;
std::atomic<int> g_step{0};

// An entry begins with its line break instead of ending with one. The file is opened and closed
// for each entry, so a finished entry does not wait in a stdio buffer if the program dies later.
void WriteEntry(const std::u16string& text) {
  // Text mode: every line break lands as CR LF, the text as ANSI.
  std::string line = "\r\n";
  for (char c : ce::to_ansi(text.c_str())) {
    if (c == '\n') line += '\r';
    line += c;
  }
  std::lock_guard lk(g_lock);
  std::FILE* f = std::fopen(kLogName, "ab");
  if (!f) return;  // a log that cannot open costs the entry, not the run
  std::fwrite(line.data(), 1, line.size(), f);
  std::fclose(f);
}

template <typename Fn>
void WithView(Fn fn) {
  std::lock_guard lk(g_lock);
  if (g_view) fn(*g_view);
}

// A format given by the program itself: used when it fits, else shown as
// it stands rather than read past the arguments.
std::u16string Filled(const std::u16string& format, const std::vector<FormatArg>& args,
                      FormatRules rules = FormatRules::kWide) {
  if (FormatFits(format, args, rules)) return FillFormat(format, args, rules);
  return format.size() > kTextMax ? format.substr(0, kTextMax) : format;
}

}  // namespace

void SetProgressView(ProgressView* view) {
  std::lock_guard lk(g_lock);
  g_view = view;
}

void LogText(WORD id, const std::vector<FormatArg>& args) { WriteEntry(FormatText(id, args)); }

void LogNarrow(const std::string& format, const std::vector<FormatArg>& args) {
  WriteEntry(Filled(ce::from_ansi(format.c_str()), args, FormatRules::kNarrow));
}

void LogWide(const std::u16string& format, const std::vector<FormatArg>& args) {
  WriteEntry(Filled(format, args));
}

// The message is written as plain text, not as a format, so a percent sign in it stays as it is.
// Null counts as an empty text.
void LogException(const char* what) {
  std::u16string text = ce::from_ansi(what ? what : "");
  if (text.size() > kTextMax) text.resize(kTextMax);
  WriteEntry(text);
}

void ShowFileLine(WORD id, const std::vector<FormatArg>& args) {
  const std::u16string text = FormatText(id, args);
  WithView([&](ProgressView& v) { v.SetText(kFileLine, text); });
}

void ShowFileLineFmt(const std::u16string& format, const std::vector<FormatArg>& args) {
  const std::u16string text = Filled(format, args);
  WithView([&](ProgressView& v) { v.SetText(kFileLine, text); });
}

void ShowStatusText(const std::u16string& text) {
  WithView([&](ProgressView& v) { v.SetText(kStatusLine, text); });
}

void ShowStatus(WORD id) { ShowStatusText(LoadText(id)); }

void ShowFileLineDefault() {
  const std::u16string text = LoadText(10237);
  WithView([&](ProgressView& v) { v.SetText(kFileLine, text); });
}

void ResetProgress(uint64_t totalBytes) {
  std::lock_guard lk(g_lock);
  g_total = totalBytes;
  g_done = 0;
  if (g_view) {
    g_view->SetRange(kOverallBar, 0, 100);
    g_view->SetRange(kFileBar, 0, 100);
  }
}

// Adds bytes to the running total and derives the overall percentage: with a total of 200, a first
// call with 50 gives 25. Without a total nothing is shown, which also avoids a division by zero. A
// percentage above 100 leaves its bar where it was.
void ReportProgress(uint32_t filePercent, uint64_t bytes, const DeviceProgressWriter& device) {
  uint64_t overall = 0;
  {
    std::lock_guard lk(g_lock);
    if (g_total == 0) return;
    g_done += bytes;
    overall = g_done * 100 / g_total;
    if (g_view) {
      if (overall <= 100) g_view->SetPos(kOverallBar, static_cast<int32_t>(overall));
      if (filePercent <= 100) g_view->SetPos(kFileBar, static_cast<int32_t>(filePercent));
    }
  }
  // Called after the lock is released, so a slow device does not hold up the log or the view.
  if (device) {
    try {
      device(static_cast<uint32_t>(overall));
    } catch (...) {
      // The device's own display is a courtesy; the update goes on.
    }
  }
}

void SetStepIcon(int step, int state) {
  if (step < 0 || step > 3 || state < 0 || state > 3) return;
  WithView([&](ProgressView& v) { v.SetIcon(kStepIconControls[step], kStepStateIcons[state]); });
  // State 1 marks the step as current. The other states leave that alone, so a caller can later
  // change the icon of the same step through CurrentStep.
  if (state == 1) g_step = step;
}

int CurrentStep() { return g_step; }

}  // namespace uplift
