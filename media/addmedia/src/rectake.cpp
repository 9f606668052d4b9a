// The recorder's take, names, limit and settings.
#include "rectake.h"

#include "addmedia.h"
#include "media/component.h"
#include "media/medialib.h"
#include "media/sys.h"
#include "media/sysfile.h"
#include "media/sysprofile.h"

namespace {

// Names, saves and configures recordings on the card. A name is either the first free numbered one
// or a typed one that passes IsValidRecordingName, and RecordingPath turns it into a path.
// SaveTakeAs checks everything first, then moves the take, adds it to the library and marks the
// record, undoing the move if the add is refused. The settings functions open and close the
// profile store within each call, so no state is kept between calls.
constexpr uint32_t kPropRecordingMark = 0xFF11;

// Gives 0 when the key cannot be read. Callers must look at `found`, because 0 is also a valid bit
// rate setting.
int32_t ReadInt(SysProfile* store, const WCHAR* key, bool* found) {
  int32_t value = 0;
  SysProfileItem item{u"RecordSetting", key, &value, kSysProfileInteger, 4};
  *found = SysProfileRead(store, &item) == 1;
  return value;
}

}  // namespace

std::u16string RecorderTimeText(uint32_t ms) {
  // Fractions of a second are cut off: 59999 ms gives "00:59", and 3725000 ms gives "1:02:05".
  const uint32_t h = ms / 3600000, m = (ms / 60000) % 60, s = (ms / 1000) % 60;
  WCHAR text[40];
  if (h)
    SysSwprintf(text, 40, u"%u:%02u:%02u", h, m, s);
  else
    SysSwprintf(text, 40, u"%02u:%02u", m, s);
  return text;
}

uint32_t RecorderLimit(int32_t mode, uint32_t freeMs, uint32_t previous) {
  // The card can hold less than a minute: with 45000 ms free the limit is 45000, not 60000.
  if (mode == kRecLimitMinute) return freeMs < kRecMinuteMs ? freeMs : kRecMinuteMs;
  if (mode == kRecLimitFreeSpace) return freeMs;
  return previous;
}

std::u16string RecordingNameFor(int32_t number) {
  WCHAR text[32];
  SysSwprintf(text, 32, u"Rec_%04d", number);
  return text;
}

bool FindFreeRecordingName(std::u16string* name) {
  // Bounded: a card full of names (or one answering every name as taken)
  // must not hold the screen in this loop.
  for (int32_t i = 1; i <= kRecNameSearchBound; ++i) {
    // The count starts at 1 on each call, so gaps are filled: with Rec_0001 and Rec_0003 on the
    // card the result is Rec_0002.
    const std::u16string candidate = RecordingNameFor(i);
    if (!SysFileExists(RecordingPath(candidate).c_str())) {
      if (name) *name = candidate;
      return true;
    }
  }
  return false;
}

std::u16string RecordingPath(const std::u16string& name) {
  return std::u16string(kRecordingsFolder) + name + u".aac";
}

bool IsValidRecordingName(const std::u16string& name) {
  if (name.empty() || name.size() > size_t(kRecNameLimit)) return false;
  if (name == u"." || name == u"..") return false;
  if (name.back() == u'.' || name.back() == u' ') return false;
  for (char16_t c : name) {
    if (c < 0x20) return false;
    // RecordingPath merely joins strings, so refusing the separators here is what keeps a typed
    // name inside the recordings folder.
    for (char16_t refused : std::u16string_view(u"\\/:*?<>\"|"))
      if (c == refused) return false;
  }
  return true;
}

RecordSettings ReadRecordSettings() {
  RecordSettings settings;
  SysProfile* store = SysProfileOpen(kRecorderSettingsFile);
  if (!store) return settings;
  bool found = false;
  const int32_t limit = ReadInt(store, u"RecLimit", &found);
  settings.limitMode =
      found && (limit == kRecLimitMinute || limit == kRecLimitFreeSpace) ? limit : kRecLimitMinute;
  const int32_t rate = ReadInt(store, u"BitRate", &found);
  // The unsigned cast covers both ends of the range in one test: -1 becomes 4294967295, fails, and
  // the default is used.
  settings.bitRate = found && uint32_t(rate) <= 7 ? rate : kRecDefaultBitRate;
  SysProfileClose(store);
  return settings;
}

bool WriteRecordLimit(int32_t mode) {
  SysProfile* store = SysProfileOpen(kRecorderSettingsFile);
  if (!store) return false;
  SysProfileItem item{u"RecordSetting", u"RecLimit", &mode, kSysProfileInteger, 4};
  const bool written = SysProfileWrite(store, &item) == 1;
  SysProfileClose(store);
  return written;
}

RecSaveResult SaveTakeAs(const std::u16string& name, int32_t* id) {
  if (id) *id = -1;
  if (!IsValidRecordingName(name)) return kRecBadName;
  const std::u16string target = RecordingPath(name);
  // The name "temp" leads to the take's own path, so with a take present it is reported as taken.
  if (SysFileExists(target.c_str())) return kRecNameTaken;
  if (!SysFileExists(kTakePath)) return kRecNoTake;
  if (!SysFileMove(kTakePath, target.c_str())) return kRecMoveFailed;
  int32_t added = -1;
  // A call that reports success but gives a negative id counts as refused too.
  if (AddMediaAddFile(target.c_str(), &added) != 0 || added < 0) {
    // The catalogue holds no record of it: the take goes back, so the
    // next save finds it where it was.
    return SysFileMove(target.c_str(), kTakePath) ? kRecAddFailed : kRecRollbackFailed;
  }
  if (id) *id = added;
  void* lib = AddMediaLibrary();
  const int32_t mark = 1;
  // A failed mark undoes nothing: the file and its record both exist, and RecSaveDone accepts that
  // result as saved.
  const bool marked = lib && SysCompEntry<MediaLibSetMediaValueFn>(lib, kMediaLibSetMediaValue)(
                                 lib, added, kPropRecordingMark, &mark, 4) == 0;
  return marked ? kRecSaved : kRecSavedUnmarked;
}
