/*
 * Keeps a bounded record of the text drawn in windows and turns it into a plain text report,
 * together with the window stack, the focus and the picture look-ups. Drawing adds lines in client
 * coordinates and drops those they cover; lines are placed on the screen and cut to what is
 * visible only when the report is made. One mutex guards the folder, lines and images, while a
 * separate atomic flag lets callers leave before they touch it.
 */
#include "ce/gdijournal.h"

#include <errno.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <mutex>
#include <utility>
#include <vector>

#include "ce/utf.h"
#include "ce/winmsg.h"
#include "gdi_internal.h"
#include "user_internal.h"

namespace ce {
namespace {

struct Line {
  HWND window;
  // Relative to the window's client area; Screen() adds its origin at report time, so lines follow
  // a window that moves.
  RECT box, clip;
  std::u16string text;
};

struct Journal {
  std::mutex m;
  std::string folder;
  std::deque<Line> lines;                        // oldest first
  std::vector<std::pair<int32_t, bool>> images;  // each id looked up, first look first
};

std::string FolderFromEnvironment() {
  const char* f = std::getenv("TREK_TEXT_JOURNAL");
  return f ? f : "";
}

Journal& journal() {
  static Journal* j = [] {
    auto* made = new Journal;  // outlives static destructors of callers
    made->folder = FolderFromEnvironment();
    return made;
  }();
  return *j;
}

// Read on every text drawn: one load while off.
std::atomic<bool>& on_flag() {
  static std::atomic<bool> on{!FolderFromEnvironment().empty()};
  return on;
}

// Right and bottom edges are exclusive: a box ending at x = 10 does not meet one starting at 10.
bool Meets(const RECT& a, const RECT& b) {
  return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

std::string Name(HWND window) {
  user::WindowFacts f;
  if (!window || !user::window_facts(window, &f)) return "-";
  return to_utf8(f.class_name) + "#" + std::to_string(f.control_id);
}

std::string Box(const ScreenRect& r) {
  // Inclusive, as the GUI kit's journal gives its rectangles.
  return std::to_string(r.left) + " " + std::to_string(r.top) + " " + std::to_string(r.right - 1) +
         " " + std::to_string(r.bottom - 1);
}

ScreenRect Screen(const RECT& r, const ScreenRect& client) {
  return ScreenRect{r.left, r.top, r.right, r.bottom}.offset(client.left, client.top);
}

}  // namespace

bool text_journal_on() { return on_flag().load(std::memory_order_relaxed); }

UINT text_journal_message() {
  if (!text_journal_on()) return 0;
  static const UINT m = RegisterWindowMessageW(u"TrekTextJournal");
  return m;
}

void set_text_journal_folder(const std::string& folder) {
  Journal& j = journal();
  std::lock_guard lk(j.m);
  j.folder = folder;
  // Switching off empties the record; going from one folder to another keeps it.
  if (folder.empty()) {
    j.lines.clear();
    j.images.clear();
  }
  on_flag() = !folder.empty();
}

void text_journal_bind(HDC memory_dc, HWND window) {
  if (text_journal_on()) gdi::bind_journal_window(memory_dc, window);
}

// A null client forgets all the window's lines; otherwise a line that the rectangle touches even
// partly goes whole.
void text_journal_forget(HWND window, const RECT* client) {
  if (!text_journal_on() || !window) return;
  Journal& j = journal();
  std::lock_guard lk(j.m);
  std::erase_if(j.lines, [&](const Line& l) {
    return l.window == window && (!client || Meets(l.box, *client));
  });
}

void text_journal_add(HWND window, const RECT& box, const RECT* clip, std::u16string_view text) {
  if (!text_journal_on() || !window || text.empty()) return;
  Journal& j = journal();
  std::lock_guard lk(j.m);
  // Drawn over: what stood there shows no more.
  std::erase_if(j.lines, [&](const Line& l) { return l.window == window && Meets(l.box, box); });
  // Without a clip the box stands in for it, so the later intersection cuts nothing more.
  j.lines.push_back(Line{window, box, clip ? *clip : box, std::u16string(text)});
  while (j.lines.size() > kTextJournalLimit) j.lines.pop_front();
}

namespace {
std::atomic<std::string (*)()> g_extra{nullptr};
}  // namespace

void set_text_journal_extra(std::string (*lines)()) { g_extra = lines; }

void text_journal_image(int32_t id, bool found) {
  if (!text_journal_on()) return;
  Journal& j = journal();
  std::lock_guard lk(j.m);
  for (auto& [seen, answer] : j.images)
    if (seen == id) {
      answer = found;
      return;
    }
  // Bounded: a pack has far fewer pictures.
  if (j.images.size() < kTextJournalLimit) j.images.push_back({id, found});
}

std::string text_journal_text() {
  std::vector<Line> lines;
  std::vector<std::pair<int32_t, bool>> images;
  {
    // Copied so that the window calls below run without the mutex, and drawing threads wait only
    // for the copy.
    Journal& j = journal();
    std::lock_guard lk(j.m);
    lines.assign(j.lines.begin(), j.lines.end());
    images = j.images;
  }
  std::string out;
  const std::vector<HWND> screens = top_level_windows();  // top first
  for (HWND s : screens) out += "screen " + Name(s) + "\n";
  const HWND focus = GetFocus();
  out += "focus " + Name(focus) + "\n";
  std::string within;
  for (HWND w = focus; w; w = GetParent(w)) within += (within.empty() ? "" : " < ") + Name(w);
  out += "within " + within + "\n";
  // Screen by screen, top first; each screen's lines in the order drawn.
  for (HWND s : screens) {
    for (const Line& l : lines) {
      user::WindowFacts f;
      // A line whose window is gone, or belongs to another screen, is left out here.
      if (!user::window_facts(l.window, &f) || f.top != s) continue;
      int32_t ox = 0, oy = 0;
      Region visible;
      if (!user::window_clip(l.window, &ox, &oy, &visible)) continue;
      const ScreenRect whole = Screen(l.box, f.client);
      visible.intersect(whole.intersect(Screen(l.clip, f.client)));
      if (visible.empty()) continue;
      const std::string text = to_utf8(l.text);
      // "text" gives the bounds of the visible part, "drawn" the full box. With the client at (10,
      // 20), a box {0, 0, 100, 16} clipped to 50 columns gives "10 20 59 35" and "10 20 109 35".
      out += "text " + Box(visible.bounds()) + "\t" + Name(l.window) + "\t" + text + "\n";
      out += "drawn " + Box(whole) + "\t" + Box(f.client) + "\t" + Name(l.window) + "\t\t" + text +
             "\n";
    }
  }
  for (const auto& [id, found] : images)
    out += "image " + std::to_string(id) + (found ? " found\n" : " missing\n");
  // Loaded once, so a change on another thread cannot fall between the test and the call.
  if (std::string(*extra)() = g_extra.load()) out += extra();
  return out;
}

bool write_text_journal() {
  std::string folder;
  {
    Journal& j = journal();
    std::lock_guard lk(j.m);
    // The lock must end before text_journal_text(), which takes the same non-recursive mutex.
    folder = j.folder;
  }
  if (!text_journal_on() || folder.empty()) return false;
  const std::string out = text_journal_text();
  const std::string path = folder + "/" + program_invocation_short_name + ".txt";
  {
    // Written under a temporary name, so the previous report stays in place until the rename
    // replaces it.
    std::ofstream f(path + ".tmp", std::ios::binary | std::ios::trunc);
    f << out;
    if (!f) return false;
  }
  return std::rename((path + ".tmp").c_str(), path.c_str()) == 0;
}

}  // namespace ce
