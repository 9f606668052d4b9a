// What the update run shows and logs: the log file "ovnFWUpd.log" in the
// current folder (an empty first line, then one entry per line, CR LF,
// 8-bit ANSI text, no final line break), the progress page's status and
// detail lines, its two bars and the step icons. The functions run on the
// worker thread; the page (ProgressView) takes the control changes to its
// own thread.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "uplift/wizardtexts.h"

namespace uplift {

// Control identifiers of the progress page.
inline constexpr int kFileLine = 1006;
inline constexpr int kStatusLine = 1007;
inline constexpr int kOverallBar = 1005;
inline constexpr int kFileBar = 1004;
inline constexpr int kStepIconControls[4] = {1009, 1012, 1010, 1011};
// Icon resources of the step states done, running, warning, failed.
inline constexpr int kStepStateIcons[4] = {138, 139, 156, 136};

class ProgressView {
 public:
  virtual ~ProgressView() = default;
  virtual void SetText(int control, const std::u16string& text) = 0;
  virtual void SetRange(int control, int32_t low, int32_t high) = 0;
  virtual void SetPos(int control, int32_t pos) = 0;
  virtual void SetIcon(int control, int iconResource) = 0;
};

// The progress page as it becomes active (null: none, calls change nothing).
void SetProgressView(ProgressView* view);

// Log entries. A format read from a library is used only when it fits the
// arguments; the text written is never used as a format again. An entry
// whose file cannot be opened is dropped.
void LogText(WORD id, const std::vector<FormatArg>& args = {});
void LogNarrow(const std::string& format, const std::vector<FormatArg>& args = {});
void LogWide(const std::u16string& format, const std::vector<FormatArg>& args = {});
// An exception's message as text (never a format).
void LogException(const char* what);
// The log's name in the current folder.
inline constexpr const char* kLogName = "ovnFWUpd.log";

void ShowFileLine(WORD id, const std::vector<FormatArg>& args = {});
void ShowFileLineFmt(const std::u16string& format, const std::vector<FormatArg>& args = {});
void ShowStatusText(const std::u16string& text);
void ShowStatus(WORD id);
void ShowFileLineDefault();

// The device's "Progress" value; what it throws is swallowed.
using DeviceProgressWriter = std::function<void(uint32_t percent)>;

void ResetProgress(uint64_t totalBytes);
// Nothing before ResetProgress (total 0). Bars move only to values up to 100.
void ReportProgress(uint32_t filePercent, uint64_t bytes,
                    const DeviceProgressWriter& device = nullptr);

// state 0 done, 1 running (becomes the current step), 2 warning, 3 failed.
void SetStepIcon(int step, int state);
int CurrentStep();

}  // namespace uplift
