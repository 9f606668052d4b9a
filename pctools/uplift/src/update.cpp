// The update package's items, the update and its transactions, and the
// package parser.
#include "uplift/update.h"

#include <ce/codepage.h>
#include <ce/files.h>
#include <ce/pcpaths.h>
#include <ce/profile.h>

#include <array>
#include <stdexcept>

#include "remote/remoteapi.h"
#include "uplift/handler.h"
#include "uplift/progress.h"
#include "upliftids.h"

namespace uplift {

namespace {

// Reads the update package's XML into a queue of items, checks them against the unit's free space,
// and runs them. ovnCFWUpdate owns the document and the queue; ParseUpdateElement picks the item
// class for an element, and transactions and ini files hold queues of their own. Validation passes
// one FreeSpace through the items in order, so it has to precede Execute. Files and folders are
// replaced by staging a copy and renaming it, and the Recover functions repair a switch that was
// cut off. Items within a transaction stage their changes and finish them in Commit.
const std::u16string* Attr(ce::XmlNode* element, const char16_t* name) {
  return element ? element->Attribute(name) : nullptr;
}

// A required attribute; a present but empty one counts as given.
std::u16string Need(ce::XmlNode* element, const char16_t* name, const char* missing) {
  const std::u16string* value = Attr(element, name);
  if (!value) throw std::runtime_error(missing);
  return *value;
}

std::u16string Joined(std::u16string folder, const std::u16string& name) {
  if (!folder.empty() && folder.back() != u'\\') folder += u'\\';
  return folder + name;
}

// The length is tested after joining, so a long folder and a long file name are refused together
// while the package is still being read.
std::u16string DevicePath(const std::u16string& folder, const std::u16string& file) {
  std::u16string path = Joined(folder, file);
  if (path.size() > MAX_PATH) throw std::runtime_error("Device path too long");
  return path;
}

bool HasDrive(const std::u16string& path) {
  return path.size() >= 2 && path[1] == u':' &&
         ((path[0] >= u'A' && path[0] <= u'Z') || (path[0] >= u'a' && path[0] <= u'z'));
}

char16_t Lower(char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c; }

// The path with "." and ".." taken out and '/' read as '\'; false when a
// ".." climbs above the drive.
bool Normalised(const std::u16string& path, std::u16string* out) {
  // The first part is the drive, which ".." may not remove. "C:\Up\a\..\..\x" pushes "C:", "Up"
  // and "a", drops the last two and gives "C:\x"; one more ".." before x would return false. Empty
  // parts vanish, so doubled or closing backslashes make no difference.
  std::vector<std::u16string> parts;
  std::u16string part;
  const auto take = [&] {
    if (part == u"..") {
      if (parts.size() <= 1) return false;  // the drive stays
      parts.pop_back();
    } else if (!part.empty() && part != u".") {
      parts.push_back(part);
    }
    part.clear();
    return true;
  };
  for (char16_t c : path) {
    if (c == u'\\' || c == u'/') {
      if (!take()) return false;
    } else {
      part += c;
    }
  }
  if (!take()) return false;
  out->clear();
  for (const std::u16string& p : parts) *out += (out->empty() ? u"" : u"\\") + p;
  return true;
}

}  // namespace

// A package names its files inside its own folder: a source that leaves it
// ("..\Secret\", another drive) would copy any PC file to the unit.
std::u16string InPackage(const std::u16string& path) {
  std::u16string folder, full;
  if (!Normalised(GetProgramFolder(), &folder) || !Normalised(path, &full))
    ThrowDeviceError("Source outside the package folder (%ls)", {Arg(path)});
  // The character after the folder's name must be a backslash, or the paths must be equally long.
  // Otherwise "C:\Uplift\x" would pass as lying inside "C:\Up", whose letters it begins with.
  bool inside =
      full.size() == folder.size() || (full.size() > folder.size() && full[folder.size()] == u'\\');
  for (size_t i = 0; inside && i < folder.size(); ++i) inside = Lower(full[i]) == Lower(folder[i]);
  if (!inside) ThrowDeviceError("Source outside the package folder (%ls)", {Arg(path)});
  // The path comes back as it was given, not in its normalised form; callers may also ignore the
  // result and use the call just for its throw.
  return path;
}

namespace {

// The PC source: a drive path as it stands, else under the program folder;
// either way inside the package's folder.
std::u16string PcSource(const std::u16string& sourcePath, const std::u16string& file) {
  return InPackage(
      Joined(HasDrive(sourcePath) ? sourcePath : GetProgramFolder() + sourcePath, file));
}

// The size of a PC file that opens for reading, or false.
bool PcFileSize(const std::u16string& path, uint64_t* size) {
  HANDLE h =
      CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  DWORD high = 0;
  const DWORD low = GetFileSize(h, &high);
  CloseHandle(h);
  *size = (static_cast<uint64_t>(high) << 32) | low;
  return true;
}

// Tests for a file by opening it for reading. Both 0 and 0xFFFFFFFF count as failure, and the
// handle is closed at once, so the test does not keep the file open for the copy or move that
// follows.
bool DeviceFileOpens(ovnCFWRAPI* rapi, const std::u16string& path) {
  ovnCRemoteAPI* remote = rapi->Remote();
  const DWORD h = remote->CreateFile(path.c_str(), GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING, 0);
  if (h == 0xFFFFFFFFu || h == 0) return false;
  remote->CloseHandle(h);
  return true;
}

// Rollbacks go on past a failing item: it is logged.
void SafeRollback(ovnCFWUpdateItem* item) {
  try {
    item->Rollback();
  } catch (const std::exception& e) {
    LogException(e.what());
  }
}

// The type is std::overflow_error, so a caller can tell a lack of space from other failures by its
// class, while handlers for std::runtime_error still catch it.
[[noreturn]] void NoSpace(const char* what) { throw std::overflow_error(what); }

void EmptyQueue(ItemQueue& queue) {
  while (!queue.empty()) queue.pop_back();
}

// Builds the table for a CRC that takes the highest bit first. An entry is the result of pushing
// one byte through eight shifts: entry 1 reaches the top bit after seven of them, and the eighth
// leaves just the constant itself.
constexpr std::array<uint64_t, 256> MakeCrcTable() {
  std::array<uint64_t, 256> table{};
  for (uint64_t i = 0; i < 256; ++i) {
    uint64_t crc = i << 56;
    for (int bit = 0; bit < 8; ++bit)
      crc = (crc & (uint64_t{1} << 63)) ? (crc << 1) ^ 0x42F0E1EBA9EA3693ull : crc << 1;
    table[i] = crc;
  }
  return table;
}
constexpr std::array<uint64_t, 256> kCrcTable = MakeCrcTable();

}  // namespace

uint32_t Saturated(uint64_t bytes) {
  return bytes > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(bytes);
}

// Continues a running value, so a file can be fed in pieces: the result of one call is the crc of
// the next. The starting value and the final inversion are left to the caller, as in FileCrc64.
uint64_t Crc64(uint64_t crc, const BYTE* bytes, size_t size) {
  for (size_t i = 0; i < size; ++i) crc = kCrcTable[((crc >> 56) ^ bytes[i]) & 0xFF] ^ (crc << 8);
  return crc;
}

uint64_t FileCrc64(const std::u16string& pcPath) {
  HANDLE h = CreateFileW(pcPath.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                         nullptr);
  if (h == INVALID_HANDLE_VALUE) throw std::runtime_error("Couldn't open file to calculate CRC");
  std::vector<BYTE> block(10240);
  uint64_t crc = kCrc64Init;
  for (;;) {
    DWORD got = 0;
    if (!ReadFile(h, block.data(), static_cast<DWORD>(block.size()), &got, nullptr)) {
      CloseHandle(h);
      throw std::runtime_error("Couldn't read file to calculate CRC");
    }
    // A successful read of zero bytes is the end of the file. An empty file therefore yields the
    // inverted starting value and is not an error.
    if (got == 0) break;
    crc = Crc64(crc, block.data(), got);
  }
  CloseHandle(h);
  return ~crc;
}

// Creating the folder may fail because it exists already, so that result is ignored. With 0 as its
// number, GetTempFileNameW also creates the empty file, which the caller has to delete.
std::u16string MakePcTempFile() {
  const std::u16string folder = u"C:\\Temp\\";
  CreateDirectoryW(folder.c_str(), nullptr);
  WCHAR name[MAX_PATH] = {};
  if (!GetTempFileNameW(folder.c_str(), u"FW", 0, name))
    throw std::runtime_error("GetTempName failed");
  return std::u16string(name);
}

// ---- file items -------------------------------------------------------------

void ovnBCFWFile::Parse(ce::XmlNode* element) {
  ovnCFWUpdateItem::Parse(element);
  // The step that differs between file items: the class decides which attributes it needs and
  // whether a missing PC file is an error.
  ReadAttributes(element);
}

void ovnCFWCopyFile::ReadAttributes(ce::XmlNode* element) {
  ReadPaths(element);
  if (!PcFileSize(m_bstrPath, &m_dwSize))
    ThrowDeviceError("file doesn't exist. (%ls)", {Arg(m_bstrPath)});
}

void ovnCFWCopyFile::ReadPaths(ce::XmlNode* element) {
  const std::u16string file = Need(element, u"file", "file attribute not specified.");
  const std::u16string target =
      Need(element, u"target-path", "target-path attribute not specified.");
  const std::u16string source =
      Need(element, u"source-path", "source-path attribute not specified.");
  // The one file name serves both sides: file "a.bin" with target-path "\HDD" becomes "\HDD\a.bin"
  // on the unit and "a.bin" under source-path on the PC.
  m_bstrTarget = DevicePath(target, file);
  m_bstrPath = PcSource(source, file);
}

// Checks one file and books it in the running totals. The file it replaces counts as room: with
// 100 bytes free, an existing file of 30 and a new one of 120, room is 130 and 10 remain. The
// check comes before the bookings, so an item that does not fit leaves the totals unchanged.
void ovnCFWCopyFile::CheckAndCount(FreeSpace& space, bool objectStoreToo) {
  const uint64_t existing = m_rapi->GetDeviceFileSize(m_bstrTarget);
  LogText(kTextSpaceCheck,
          {Arg(m_bstrTarget), Arg(Saturated(m_dwSize)), Arg(existing), Arg(space.hdd)});
  const uint64_t room = space.hdd + existing;
  if (m_dwSize > room || (objectStoreToo && m_dwSize > space.objectStore))
    NoSpace("Not enough free space for this file!");
  if (objectStoreToo) space.objectStore -= m_dwSize;
  space.hdd = room - m_dwSize;
  space.totalBytes += m_dwSize;
}

void ovnCFWCopyFile::Validate(FreeSpace& space) { CheckAndCount(space, false); }

// A file of the unit is replaced as a folder is (below): the package's copy
// is written whole beside it, then two renames switch them, so that a unit
// cut off at any point keeps the old file or the new one:
//   F.new  the package's copy, staged     F.old  F moved aside
// RecoverDeviceFile turns whatever a kill left back into a whole F.
void RecoverDeviceFile(ovnCFWRAPI* rapi, const std::u16string& target) {
  // The names that exist tell how far the switch got. F.old without F means the cut fell between
  // the renames, so F.new, or else F.old, becomes F. F.old beside F means the switch was done and
  // just the tidying was missing. F.new without F.old means it had not begun, so F stays and the
  // copy goes.
  const std::u16string staged = target + u".new", old = target + u".old";
  if (rapi->DevicePathExists(old)) {
    if (!rapi->DevicePathExists(target)) {
      // Cut between the two renames: the staged copy was whole.
      LogWide(u"Completing the update of %ls\n", {Arg(target)});
      rapi->MoveDevicePath(rapi->DevicePathExists(staged) ? staged : old, target);
    }
    rapi->DeleteDeviceFile(old);
  }
  if (rapi->DevicePathExists(staged)) {
    // A copy that never switched: F is the file as it was.
    LogWide(u"Removing an unfinished copy of %ls\n", {Arg(target)});
    rapi->DeleteDeviceFile(staged);
  }
}

namespace {

// Whether the unit's volume of `target` has room for a copy beside it.
bool RoomBeside(ovnCFWRAPI* rapi, const std::u16string& target, uint64_t size) {
  // Finds the folder to ask about: "\HDD\x.bin" gives "\HDD", while "\x.bin" gives the root. If
  // the unit cannot answer the query, room is assumed and the staged copy is tried.
  const size_t slash = target.find_last_of(u'\\');
  const std::u16string folder =
      slash == std::u16string::npos || slash == 0 ? std::u16string(u"\\") : target.substr(0, slash);
  uint64_t caller = 0, total = 0, free = 0;
  if (rapi->Remote()->GetDiskFreeSpaceEx(folder.c_str(), &caller, &total, &free) != 1) return true;
  return size <= free;
}

// The PC file `source` put in the place of the unit's `target` by the
// switch above.
void ReplaceDeviceFile(ovnCFWRAPI* rapi, const std::u16string& source, const std::u16string& target,
                       uint64_t size) {
  // Earlier leftovers are settled first, so that F.new and F.old are free names and a leftover
  // F.old is not mistaken for a part of this switch.
  RecoverDeviceFile(rapi, target);
  // Something other than a file in the way (a folder) is not moved aside.
  if (rapi->DevicePathExists(target) && !DeviceFileOpens(rapi, target))
    ThrowDeviceError("Couldn't copy file to unit (%x)\n", {Arg(uint32_t{ERROR_ACCESS_DENIED})});
  if (!RoomBeside(rapi, target, size)) {
    // Too full for both copies at once: the file is written in its place.
    LogWide(u"No room beside %ls: copied in place\n", {Arg(target)});
    rapi->CopyFileToDevice(source, target);
    return;
  }
  const std::u16string staged = target + u".new", old = target + u".old";
  rapi->CopyFileToDevice(source, staged);
  if (rapi->DevicePathExists(target)) {
    // A rename keeps the read-only attribute, and a read-only file cannot be deleted, so it is
    // cleared before F becomes F.old.
    rapi->ClearDeviceReadOnly(target);
    rapi->MoveDevicePath(target, old);
  }
  rapi->MoveDevicePath(staged, target);
  // The old file goes last, after the new one has its name. Until then RecoverDeviceFile can still
  // bring back a whole F.
  rapi->DeleteDeviceFile(old);
}

}  // namespace

void ovnCFWCopyFile::Execute(int*) {
  ShowStatus(kTextCopying);
  LogWide(u"Copy %ls...\t\t\t\t\t\t\r", {Arg(m_bstrPath)});
  ReplaceDeviceFile(m_rapi, m_bstrPath, m_bstrTarget, m_dwSize);
  LogWide(u"File copied (%ls)\t\t\t\t\t\t\r", {Arg(m_bstrPath)});
  ShowStatus(kTextReady);
}

// A copy that failed leaves the unit's file as it was.
void ovnCFWCopyFile::Rollback() {
  // An empty target, as ovnCFWReplaceFile::Validate leaves it when the unit lacks the file, means
  // there is nothing to recover.
  if (!m_bstrTarget.empty()) RecoverDeviceFile(m_rapi, m_bstrTarget);
}

void ovnCFWUpdateFile::Validate(FreeSpace& space) { CheckAndCount(space, true); }

void ovnCFWUpdateFile::Execute(int*) {
  ShowStatus(kTextCopying);
  LogWide(u"Updating %ls ...\n", {Arg(m_bstrPath)});
  // The package's file goes to a temporary name in the object store and the target is not touched
  // before Commit. The name is kept in m_bstrTemp, by which Commit moves the file and Rollback
  // deletes it.
  m_rapi->MakeObjectStoreTempName(&m_bstrTemp);
  m_rapi->CopyFileToDevice(m_bstrPath, m_bstrTemp);
  LogWide(u"Update complete (%ls) (%ls)\n", {Arg(m_bstrPath), Arg(m_bstrTemp)});
  ShowStatus(kTextReady);
}

void ovnCFWUpdateFile::Commit() { m_rapi->MoveFileFromObjectStore(m_bstrTemp, m_bstrTarget); }

void ovnCFWUpdateFile::Rollback() {
  if (!m_bstrTemp.empty()) m_rapi->DeleteDeviceFile(m_bstrTemp);
}

void ovnCFWOSUpdate::ReadAttributes(ce::XmlNode* element) {
  const std::u16string file = Need(element, u"file", "file attribute not specified.");
  const std::u16string source =
      Need(element, u"source-path", "source-path attribute not specified.");
  m_bstrPath = PcSource(source, file);
  if (!PcFileSize(m_bstrPath, &m_dwSize))
    ThrowDeviceError("file doesn't exist. (%ls)", {Arg(m_bstrPath)});
}

void ovnCFWOSUpdate::Validate(FreeSpace& space) {
  // The image must fit in both places, but neither is reduced: Commit deletes the unit's copy once
  // the handler has used it. The size still counts towards the progress total.
  if (m_dwSize > space.objectStore || m_dwSize > space.hdd)
    NoSpace("Not enough free space for this file!");
  space.totalBytes += m_dwSize;
}

void ovnCFWOSUpdate::Commit() {
  ShowStatus(kTextInstallingImage);
  const std::u16string& name = m_pNode->Name();
  // A GPS image element has no type code of its own.
  const uint32_t type = name == u"ovnFWBLUpdate"   ? kImageBootLoader
                        : name == u"ovnFWOSUpdate" ? kImageSystem
                        : name == u"ovnFWSLUpdate" ? kImageSL
                                                   : kImageNone;
  // The CRC is taken from the PC's file, while the request names the copy on the unit. That copy
  // must be there before Commit, and it is deleted after SysUpdate has returned.
  const uint64_t crc = FileCrc64(m_bstrPath);
  ovnCFWHandler(m_rapi).SysUpdate(type, crc, m_bstrTemp);
  m_rapi->DeleteDeviceFile(m_bstrTemp);
  ShowStatus(kTextReady);
}

void ovnCFWReplaceFile::ReadAttributes(ce::XmlNode* element) {
  ReadPaths(element);
  if (!PcFileSize(m_bstrPath, &m_dwSize)) {
    LogWide(u"ovnCFWReplaceFile -> Source file not found: \"%ls\"!\r", {Arg(m_bstrPath)});
    // A missing source is logged, not thrown. The cleared path is the mark by which Validate and
    // Execute pass over this item.
    m_bstrPath.clear();
  }
}

void ovnCFWReplaceFile::Validate(FreeSpace& space) {
  if (m_bstrPath.empty()) return;
  // Replacing needs a file that is already on the unit. If it does not open, the cleared target
  // makes Execute do nothing, and no space is booked. Validate must therefore run before Execute.
  if (!DeviceFileOpens(m_rapi, m_bstrTarget)) {
    LogWide(u"ovnCFWReplaceFile -> Target file not found: \"%ls\"!\r", {Arg(m_bstrTarget)});
    m_bstrTarget.clear();
    return;
  }
  CheckAndCount(space, false);
}

void ovnCFWReplaceFile::Execute(int* transaction) {
  if (!m_bstrPath.empty() && !m_bstrTarget.empty()) ovnCFWCopyFile::Execute(transaction);
}

void ovnCFWDeleteFile::ReadAttributes(ce::XmlNode* element) {
  const std::u16string file = Need(element, u"file", "file attribute not specified.");
  const std::u16string source =
      Need(element, u"source-path", "source-path attribute not specified.");
  m_bstrPath = DevicePath(source, file);
  // The size is read while the package is parsed, when the file has not been deleted yet; Validate
  // then adds it to the free space, where later items can use it.
  m_dwSize = m_rapi->GetDeviceFileSize(m_bstrPath);
}

void ovnCFWDeleteFile::Validate(FreeSpace& space) { space.hdd += m_dwSize; }

void ovnCFWDeleteFile::Execute(int*) {
  ShowStatus(kTextDeleting);
  LogWide(u"Delete file %ls...\t\t\t\t\t\r", {Arg(m_bstrPath)});
  m_rapi->DeleteDeviceFile(m_bstrPath);
  LogWide(u"File deleted (%ls)\t\t\t\t\t\n", {Arg(m_bstrPath)});
  ShowStatus(kTextReady);
}

// The file is to be moved, not deleted, so its size is taken from the object store and given to
// the disk.
void ovnCFWRemoveFileToRB::Validate(FreeSpace& space) {
  if (m_dwSize > space.objectStore) NoSpace("Not enough free space for this file!");
  space.objectStore -= m_dwSize;
  space.hdd += m_dwSize;
}

void ovnCFWRemoveFileToRB::Execute(int*) {
  ShowStatus(kTextDeleting);
  // A file that is not there is no error. m_bstrRecycle then stays empty, and Commit and Rollback
  // both do nothing.
  if (DeviceFileOpens(m_rapi, m_bstrPath))
    m_rapi->MoveFileToObjectStore(m_bstrPath, &m_bstrRecycle);
  ShowStatus(kTextReady);
}

void ovnCFWRemoveFileToRB::Commit() {
  if (!m_bstrRecycle.empty()) m_rapi->DeleteDeviceFile(m_bstrRecycle);
}

void ovnCFWRemoveFileToRB::Rollback() {
  // Rollback puts the file back under its old name, provided the moved copy still opens.
  if (!m_bstrRecycle.empty() && DeviceFileOpens(m_rapi, m_bstrRecycle))
    m_rapi->MoveFileFromObjectStore(m_bstrRecycle, m_bstrPath);
}

// ---- folders ----------------------------------------------------------------

void ovnCFWUpdateDirectory::Parse(ce::XmlNode* element) {
  ovnCFWUpdateItem::Parse(element);
  m_bstrTarget = Need(element, u"target-path", "target-path attribute not specified.");
  const std::u16string source =
      Need(element, u"source-path", "source-path attribute not specified.");
  m_bstrSource = GetProgramFolder() + source;
  // Called for its check alone: it throws if the source leads out of the package.
  InPackage(m_bstrSource);
  WIN32_FIND_DATAW find{};
  HANDLE h = FindFirstFileW(Joined(m_bstrSource, u"*.*").c_str(), &find);
  if (h == INVALID_HANDLE_VALUE)
    ThrowDeviceError("Source directory not found! (%ls)", {Arg(source)});
  m_qwTotal = 0;
  do {
    // Just the files directly in the folder are summed; the sizes of subfolders do not enter the
    // total.
    if (!(find.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
      m_qwTotal += (static_cast<uint64_t>(find.nFileSizeHigh) << 32) | find.nFileSizeLow;
  } while (FindNextFileW(h, &find));
  FindClose(h);
}

void ovnCFWUpdateDirectory::Validate(FreeSpace& space) {
  uint64_t existing = m_rapi->GetDeviceDirectorySize(m_bstrTarget);
  // All bits set is not a size and is read as nothing there. Added to the free space as it stands,
  // it would wrap the sum round.
  if (existing == ~uint64_t{0}) existing = 0;
  LogText(kTextSpaceCheck, {Arg(m_bstrTarget), Arg(static_cast<uint32_t>(m_qwTotal)), Arg(existing),
                            Arg(space.hdd)});
  // What the old folder occupies counts as room: with 1000 bytes free, 200 in the old folder and
  // 500 in the new one, 700 remain.
  const uint64_t room = space.hdd + existing;
  if (m_qwTotal > room) NoSpace("Not enough free space for this directory!");
  space.hdd = room - m_qwTotal;
  space.totalBytes += m_qwTotal;
}

// A device folder is replaced as one switch, so that a unit cut off at any
// point keeps a whole folder (a user store and its catalogue together):
//   T      the folder            T.new  the package's copy, staged
//   T.old  T moved aside
//   1. stage: T.new filled from the package, a copy of each file of T the
//      package does not replace (the unit's settings, its active track, the
//      media catalogue), then T's subfolders moved in
//   2. switch: T -> T.old, T.new -> T
//   3. tidy: T.old removed
// RecoverDeviceFolder turns whatever a kill left back into a whole T.

namespace {

// The suffixes are added to the bare name: "\HDD\USER\" has to give "\HDD\USER.new", not a folder
// ".new" inside USER. A lone backslash is kept.
std::u16string Trimmed(std::u16string dir) {
  while (dir.size() > 1 && (dir.back() == u'\\' || dir.back() == u'/')) dir.pop_back();
  return dir;
}

// Subfolders travel with the folder; one already at the far end stays.
void MoveSubfolders(ovnCFWRAPI* rapi, const std::u16string& from, const std::u16string& to) {
  for (const std::u16string& name : rapi->DeviceSubfolders(from))
    if (!rapi->DevicePathExists(Joined(to, name)))
      rapi->MoveDevicePath(Joined(from, name), Joined(to, name));
}

// The files of `from` that `to` lacks, copied there (or moved, with `move`).
void CarryFiles(ovnCFWRAPI* rapi, const std::u16string& from, const std::u16string& to, bool move) {
  for (const std::u16string& name : rapi->DeviceFiles(from)) {
    const std::u16string there = Joined(to, name);
    // A name already present in the destination wins. While staging, this keeps the package's
    // version of a file over the unit's own.
    if (rapi->DevicePathExists(there)) continue;
    if (move)
      rapi->MoveDevicePath(Joined(from, name), there);
    else
      rapi->CopyDeviceFile(Joined(from, name), there);
  }
}

}  // namespace

void RecoverDeviceFolder(ovnCFWRAPI* rapi, const std::u16string& target) {
  const std::u16string t = Trimmed(target), staged = t + u".new", old = t + u".old";
  if (rapi->DevicePathExists(old)) {
    // T.old beside T with no T.new means both renames were done, so just the tidying below is
    // left. If T.new is still there, or T is missing, the second rename did not happen.
    const bool cut = rapi->DevicePathExists(staged) || !rapi->DevicePathExists(t);
    if (cut) {
      // Cut between the two renames: the staged copy was whole. A folder
      // made at that path since holds nothing of the user's.
      LogWide(u"Completing the update of %ls\n", {Arg(t)});
      if (rapi->DevicePathExists(staged)) {
        if (rapi->DevicePathExists(t)) rapi->RemoveDeviceDirectory(t);
        rapi->MoveDevicePath(staged, t);
      } else {
        rapi->MoveDevicePath(old, t);
      }
    }
    if (rapi->DevicePathExists(old)) {
      // Whatever T lacks is taken from T.old before T.old is removed, so files and subfolders not
      // carried over earlier are not lost with it.
      CarryFiles(rapi, old, t, true);
      MoveSubfolders(rapi, old, t);
      rapi->RemoveDeviceDirectory(old);
    }
  }
  if (rapi->DevicePathExists(staged)) {
    // A copy that never switched: T is the folder as it was.
    LogWide(u"Removing an unfinished copy of %ls\n", {Arg(t)});
    // Execute moves the subfolders of T into T.new before the switch. If it was cut there, they
    // exist just in the staged folder and must go back before that is deleted.
    MoveSubfolders(rapi, staged, t);
    rapi->RemoveDeviceDirectory(staged);
  }
}

// Runs the three steps set out above. Recovery comes first, so that T.new and T.old start out
// absent. A folder that does not exist yet on the unit skips the carrying and the first rename,
// and the staged copy simply takes its name.
void ovnCFWUpdateDirectory::Execute(int*) {
  LogWide(u"Updating directory (%ls) ...\n", {Arg(m_bstrTarget)});
  const std::u16string t = Trimmed(m_bstrTarget), staged = t + u".new", old = t + u".old";
  RecoverDeviceFolder(m_rapi, m_bstrTarget);
  ShowStatus(kTextCopying);
  m_rapi->CopyDirectoryToDevice(m_bstrSource, staged);
  if (m_rapi->DevicePathExists(t)) {
    // Copies, not moves: until the switch T stays whole.
    CarryFiles(m_rapi, t, staged, false);
    // Subfolders are moved because CarryFiles handles files alone. This is the part of staging
    // that does change T, and RecoverDeviceFolder undoes it.
    MoveSubfolders(m_rapi, t, staged);
    m_rapi->MoveDevicePath(t, old);
  }
  m_rapi->MoveDevicePath(staged, t);
  m_rapi->RemoveDeviceDirectory(old);
  LogWide(u"Update complete (%ls) (%ls)\n", {Arg(m_bstrSource), Arg(m_bstrTarget)});
  ShowStatus(kTextReady);
}

void ovnCFWUpdateDirectory::Rollback() { RecoverDeviceFolder(m_rapi, m_bstrTarget); }

// ---- ini files --------------------------------------------------------------

ovnCFWIniFile::~ovnCFWIniFile() { uplift::EmptyQueue(m_items); }

void ovnCFWIniFile::ReadAttributes(ce::XmlNode* element) {
  const std::u16string file = Need(element, u"file", "file attribute not specified.");
  const std::u16string source =
      Need(element, u"source-path", "source-path attribute not specified.");
  m_bstrPath = DevicePath(source, file);
}

void ovnCFWIniFile::Parse(ce::XmlNode* element) {
  ovnBCFWFile::Parse(element);
  m_bstrWorking = MakePcTempFile();
  // Deletions are queued before additions, whatever their order in the XML. An entry that is both
  // deleted and added therefore ends up with the added value.
  for (const char16_t* kind : {u"ovnFWINIDelete", u"ovnFWINIAdd"})
    for (ce::XmlNode* child : element->SelectNodes(kind))
      ParseUpdateElement(child, this, m_items, kind);
}

void ovnCFWIniFile::DeleteWorkingCopy() {
  if (!m_bstrWorking.empty()) DeleteFileW(m_bstrWorking.c_str());
}

// The step in which the two ini classes differ: here the edited file replaces the unit's at once,
// while ovnCFWIniFileS sends it to the object store and leaves the replacement to Commit.
void ovnCFWIniFile::Upload() {
  uint64_t size = 0;
  PcFileSize(m_bstrWorking, &size);
  ReplaceDeviceFile(m_rapi, m_bstrWorking, m_bstrPath, size);
}

void ovnCFWIniFile::Execute(int* transaction) {
  LogWide(u"Updating INI %ls...\t\t\t\t\t\t\r", {Arg(m_bstrPath)});
  // The unit's file is fetched into the PC's working copy, the queued entries edit that copy, and
  // the result is sent back once. If an entry fails, Upload is not reached and the unit's file has
  // not changed.
  m_rapi->CopyFileFromDevice(m_bstrWorking, m_bstrPath);
  for (Ref<ovnCFWUpdateItem>& item : m_items) item->Execute(transaction);
  Upload();
  DeleteWorkingCopy();
  LogWide(u"INI updated (%ls)\t\t\t\t\t\t\r", {Arg(m_bstrPath)});
}

void ovnCFWIniFile::Rollback() {
  uplift::EmptyQueue(m_items);
  DeleteWorkingCopy();
  // The ini file is replaced through F.new and F.old too, so a cut upload is repaired in the same
  // way as a copied file.
  if (!m_bstrPath.empty()) RecoverDeviceFile(m_rapi, m_bstrPath);
}

void ovnCFWIniFileS::Upload() {
  m_rapi->MakeObjectStoreTempName(&m_bstrTemp);
  m_rapi->CopyFileToDevice(m_bstrWorking, m_bstrTemp);
}

void ovnCFWIniFileS::Commit() {
  if (!m_bstrTemp.empty()) m_rapi->MoveFileFromObjectStore(m_bstrTemp, m_bstrPath);
}

void ovnCFWIniFileS::Rollback() { DeleteWorkingCopy(); }

namespace {

// Gives an entry the PC file it has to edit. An entry is only valid as a child of an ini item;
// another owner raises a logic_error. The reference points into the owner, which must outlive its
// use.
const std::u16string& IniWorkingCopy(ovnCFWUpdateItem* owner) {
  auto* ini = dynamic_cast<ovnCFWIniFile*>(owner);
  if (!ini) throw std::logic_error("ini entry outside an ini file");
  return ini->WorkingCopy();
}

}  // namespace

void ovnCFWIniDelete::Execute(int*) {
  const std::u16string section = Need(m_pNode, u"section", "section not specified.");
  const std::u16string& file = IniWorkingCopy(m_pOwner);
  const std::u16string* key = Attr(m_pNode, u"key");
  if (!key) {
    // In WritePrivateProfileStringW a null key deletes the whole section, while a key with a null
    // value deletes that one line. An entry without a key attribute thus clears its section.
    if (!WritePrivateProfileStringW(section.c_str(), nullptr, nullptr, file.c_str()))
      throw std::runtime_error("fail delete ini section.");
  } else if (!WritePrivateProfileStringW(section.c_str(), key->c_str(), nullptr, file.c_str())) {
    throw std::runtime_error("fail delete ini key.");
  }
}

void ovnCFWIniAdd::Execute(int*) {
  const std::u16string section = Need(m_pNode, u"section", "section not specified.");
  const std::u16string key = Need(m_pNode, u"key", "key not specified.");
  const std::u16string value = Need(m_pNode, u"value", "value not specified.");
  if (!WritePrivateProfileStringW(section.c_str(), key.c_str(), value.c_str(),
                                  IniWorkingCopy(m_pOwner).c_str()))
    throw std::runtime_error("fail update ini value.");
}

// ---- transactions and the update --------------------------------------------

ovnCFWUpdateTransaction::~ovnCFWUpdateTransaction() { uplift::EmptyQueue(m_items); }

void ovnCFWUpdateTransaction::Parse(ce::XmlNode* element) {
  // The queue follows this list of kinds, not the order of the XML: removals come first and
  // folders last. Within one kind the elements keep the order in which SelectNodes returns them.
  for (const char16_t* kind : {u"ovnFWRemoveFile", u"ovnFWUpdateFile", u"ovnFWReplaceFile",
                               u"ovnFWINIUpdate", u"ovnFWUpdateDirectory"})
    for (ce::XmlNode* child : element->SelectNodes(kind))
      ParseUpdateElement(child, this, m_items, kind);
}

void ovnCFWUpdateTransaction::Validate(FreeSpace& space) {
  const uint64_t objectStore = space.objectStore;
  for (Ref<ovnCFWUpdateItem>& item : m_items) item->Validate(space);
  // The items use the object store just until Commit, so its figure is put back for what follows:
  // with 500 free and 300 used here, the next transaction again starts from 500. The changes to
  // the disk's figure and to the total remain.
  space.objectStore = objectStore;
}

// The flag is set before the first item runs. ovnCFWUpdate::Execute reads it after a failure and
// then gives up this transaction alone instead of the whole update.
void ovnCFWUpdateTransaction::Execute(int* transaction) {
  *transaction = 1;
  LogNarrow("Processing new transaction...\t\t\t\t\n");
  for (Ref<ovnCFWUpdateItem>& item : m_items) item->Execute(transaction);
}

void ovnCFWUpdateTransaction::Commit() {
  ShowStatus(kTextCommitting);
  LogNarrow("Committing transaction...\t\t\t\t\t\n");
  for (Ref<ovnCFWUpdateItem>& item : m_items) item->Commit();
  uplift::EmptyQueue(m_items);
  LogNarrow("Transaction complete.\t\t\t\t\t\t\n");
  ShowStatus(kTextReady);
}

void ovnCFWUpdateTransaction::Rollback() {
  // The whole queue is rolled back, including items that had not run when the failure came. An
  // item's Rollback must therefore cope with empty paths and with work not yet begun.
  for (Ref<ovnCFWUpdateItem>& item : m_items) SafeRollback(item.get());
  uplift::EmptyQueue(m_items);
}

ovnCFWUpdate::~ovnCFWUpdate() { EmptyQueue(); }

void ovnCFWUpdate::EmptyQueue() { uplift::EmptyQueue(m_items); }

void ovnCFWUpdate::ParsePackage() {
  auto document = std::make_unique<ce::XmlDocument>();
  const std::u16string path = GetProgramFolder() + u"ovnFWUpd.xml";
  if (!document->Load(path.c_str())) throw std::runtime_error("Couldn't load package");
  ParseDocument(std::move(document));
}

void ovnCFWUpdate::ParseDocument(std::unique_ptr<ce::XmlDocument> document) {
  // The document is kept as a member because the items hold pointers to its nodes and read
  // attributes from them as late as Execute and Commit.
  m_document = std::move(document);
  Parse(m_document->Document());
}

void ovnCFWUpdate::Parse(ce::XmlNode* document) {
  LogNarrow("\rParse XML...\t\t\t\t\t\t\t\r");
  ovnCFWUpdateItem::Parse(document);
  for (ce::XmlNode* root : document->SelectNodes(u"ovnFWUpdate"))
    ParseUpdateElement(root, this, m_items, u"ovnFWUpdate");
}

void ovnCFWUpdate::Validate(FreeSpace& space) {
  LogNarrow("Validation...\t\t\t\t\t\t\r");
  // The items share one running figure, so order matters: space freed by a deletion is available
  // to the items after it, not to those before.
  for (Ref<ovnCFWUpdateItem>& item : m_items) item->Validate(space);
  LogNarrow("Validate complete\t\t\t\t\t\r");
}

// Takes items from the front, runs and commits each one before the next, and drops it. Finished
// items have left the queue, so a later Rollback does not reach them.
void ovnCFWUpdate::Execute(int* transaction) {
  LogNarrow("Execute...\t\t\t\t\t\t\t\r");
  while (!m_items.empty()) {
    // This reference keeps the item alive after pop_front.
    Ref<ovnCFWUpdateItem> item = m_items.front();
    // A fresh copy for this item, so a transaction that sets it to 1 does not make the next plain
    // item look like one.
    int flag = *transaction;
    try {
      item->Execute(&flag);
      item->Commit();
      m_items.pop_front();
    } catch (const std::exception&) {
      SafeRollback(item.get());
      m_items.pop_front();
      // With the flag still 0 a plain item has failed: the items still queued are rolled back and
      // the exception goes on to the caller.
      if (flag == 0) {
        Rollback();
        throw;
      }
      // A failed transaction is rolled back and skipped.
    } catch (...) {
      SafeRollback(item.get());
      LogText(kTextItemFailed, {Arg(static_cast<uint32_t>(GetLastError()))});
      m_items.pop_front();
      if (flag == 0) Rollback();
    }
  }
  LogText(kTextExecuteDone);
}

void ovnCFWUpdate::Commit() {
  LogText(kTextCommitStart);
  for (Ref<ovnCFWUpdateItem>& item : m_items) item->Commit();
  EmptyQueue();
  LogText(kTextCommitDone);
}

void ovnCFWUpdate::Rollback() {
  LogText(kTextRollbackStart);
  for (Ref<ovnCFWUpdateItem>& item : m_items) SafeRollback(item.get());
  EmptyQueue();
  LogText(kTextRollbackDone);
}

// ---- the parser -------------------------------------------------------------

void CheckTargetModel(ovnCFWUpdate* update, ce::XmlNode* root) {
  const std::u16string* model = Attr(root, u"target-model");
  if (!model) throw std::runtime_error("Package for unknown model...");
  const std::u16string temp = MakePcTempFile();
  ShowStatus(kTextCheckingModel);
  update->Device()->CopyFileFromDevice(temp, ovnCFWUpdate::kUnitDescription);
  ce::XmlDocument unit;
  std::u16string serial;
  // Notes success instead of throwing on the spot, so that the temporary file is deleted in either
  // case before an error is raised.
  bool read = false;
  if (unit.Load(temp.c_str()))
    if (ce::XmlNode* node = unit.Document()->SelectSingleNode(u"//SerialNumber")) {
      serial = node->Text();
      read = true;
    }
  DeleteFileW(temp.c_str());
  if (!read) throw std::runtime_error("Couldn't check model.");
  // Just the first four characters are compared: a serial number "1234567" matches a package for
  // "1234". A model beginning with "0000" fits any unit.
  if (serial.substr(0, 4) != model->substr(0, 4) && !model->starts_with(u"0000")) {
    ShowFileLineDefault();
    ShowFileLine(kTextWrongPackage);
    throw std::runtime_error("This package is not specified for connected device");
  }
}

void UploadDeviceHandler(ovnCFWUpdate* update, ce::XmlNode* root) {
  try {
    const std::u16string* handler = Attr(root, u"device-handler");
    if (!handler) throw std::runtime_error("Package for unknown model...");
    ovnCFWRAPI* rapi = update->Device();
    std::u16string devicePath;
    rapi->MakeObjectStoreTempName(&devicePath);
    rapi->CopyFileToDevice(InPackage(GetProgramFolder() + *handler), devicePath);
    // The handler's path is recorded after the copy has succeeded, so a failed upload does not
    // leave m_bstrHandler naming a file that was not fully written.
    rapi->m_bstrHandler = devicePath;
  } catch (const std::runtime_error& e) {
    ThrowDeviceError("Coundn't copy main module (%hs)", {Arg(e.what())});
  }
}

namespace {

// Creates an item, lets it read its element and only then queues it, so the queue holds no
// half-read item. A throw from Parse goes on to the caller and ends the reading of the package.
template <class Item>
void Append(ce::XmlNode* element, ovnCFWUpdateItem* owner, ItemQueue& queue, ovnCFWRAPI* rapi) {
  Ref<ovnCFWUpdateItem> item(new Item(rapi, owner));
  item->Parse(element);  // a failing item is released here
  queue.push_back(item);
}

// An ini line ends at CR or LF: a section, key or value holding one (or
// another control character) would write lines of its own, a new section
// among them. Within a line, a key holding '=' names another key, one
// starting with '[' reads back as a section, and a section holding ']'
// names another section. Refused while the package is read, before the
// unit changes.
void CheckIniTexts(ce::XmlNode* element) {
  for (const char16_t* name : {u"section", u"key", u"value"}) {
    const std::u16string* text = Attr(element, name);
    if (!text) continue;
    for (char16_t c : *text)
      if (c < 0x20 || c == 0x7F)
        ThrowDeviceError("Invalid ini %ls: control character 0x%x",
                         {Arg(std::u16string(name)), Arg(static_cast<uint32_t>(c))});
  }
  if (const std::u16string* key = Attr(element, u"key")) {
    // Leading spaces are skipped before the bracket is looked for, so "  [x" is refused like "[x".
    // A bracket later in the key, as in "a[1]", is allowed.
    const size_t first = key->find_first_not_of(u" ");
    if (key->find(u'=') != std::u16string::npos ||
        (first != std::u16string::npos && (*key)[first] == u'['))
      ThrowDeviceError("Invalid ini key: %ls", {Arg(*key)});
  }
  if (const std::u16string* section = Attr(element, u"section"))
    if (section->find(u']') != std::u16string::npos)
      ThrowDeviceError("Invalid ini section: %ls", {Arg(*section)});
}

// Climbs the owners to the top, which must be the ovnCFWUpdate that holds the device connection.
// The owner passed in must not be null.
ovnCFWRAPI* DeviceOf(ovnCFWUpdateItem* owner) {
  while (owner->GetOwner()) owner = owner->GetOwner();
  auto* update = dynamic_cast<ovnCFWUpdate*>(owner);
  if (!update) throw std::logic_error("item outside an update");
  return update->Device();
}

}  // namespace

// Chooses the class by the kind and by the owner. Inside a transaction, removals, file updates and
// ini files get the classes that put off the final change to Commit; outside one, they get those
// that act in Execute. A kind that is not listed adds nothing.
void ParseUpdateElement(ce::XmlNode* element, ovnCFWUpdateItem* owner, ItemQueue& queue,
                        const std::u16string& kind) {
  ovnCFWRAPI* rapi = DeviceOf(owner);
  const bool inTransaction = dynamic_cast<ovnCFWUpdateTransaction*>(owner) != nullptr;
  if (kind == u"ovnFWUpdate") {
    auto* update = dynamic_cast<ovnCFWUpdate*>(owner);
    if (!update) return;
    // The model is checked before the handler is uploaded and before a child is read, so a package
    // for another model stops here without having written to the unit.
    CheckTargetModel(update, element);
    UploadDeviceHandler(update, element);
    // This list sets the order of the update: removals first, to free space, then transactions,
    // files, folders and ini files, and the images last.
    for (const char16_t* k :
         {u"ovnFWRemoveFile", u"ovnFWUpdateTransaction", u"ovnFWUpdateFile", u"ovnFWReplaceFile",
          u"ovnFWUpdateDirectory", u"ovnFWINIUpdate", u"ovnFWSLUpdate", u"ovnFWBLUpdate",
          u"ovnFWOSUpdate", u"ovnFWGPSUpdate"})
      for (ce::XmlNode* child : element->SelectNodes(k)) ParseUpdateElement(child, owner, queue, k);
  } else if (kind == u"ovnFWRemoveFile") {
    if (inTransaction)
      Append<ovnCFWRemoveFileToRB>(element, owner, queue, rapi);
    else
      Append<ovnCFWDeleteFile>(element, owner, queue, rapi);
  } else if (kind == u"ovnFWUpdateFile") {
    if (inTransaction)
      Append<ovnCFWUpdateFile>(element, owner, queue, rapi);
    else
      Append<ovnCFWCopyFile>(element, owner, queue, rapi);
  } else if (kind == u"ovnFWReplaceFile") {
    Append<ovnCFWReplaceFile>(element, owner, queue, rapi);
  } else if (kind == u"ovnFWUpdateDirectory") {
    Append<ovnCFWUpdateDirectory>(element, owner, queue, rapi);
  } else if (kind == u"ovnFWINIUpdate") {
    if (inTransaction)
      Append<ovnCFWIniFileS>(element, owner, queue, rapi);
    else
      Append<ovnCFWIniFile>(element, owner, queue, rapi);
  } else if (kind == u"ovnFWINIDelete") {
    CheckIniTexts(element);
    Append<ovnCFWIniDelete>(element, owner, queue, rapi);
  } else if (kind == u"ovnFWINIAdd") {
    CheckIniTexts(element);
    Append<ovnCFWIniAdd>(element, owner, queue, rapi);
  } else if (kind == u"ovnFWUpdateTransaction") {
    // A transaction inside another is passed over without an error, and so are image elements
    // below.
    if (!inTransaction) Append<ovnCFWUpdateTransaction>(element, owner, queue, rapi);
  } else if (kind == u"ovnFWBLUpdate" || kind == u"ovnFWOSUpdate" || kind == u"ovnFWSLUpdate" ||
             kind == u"ovnFWGPSUpdate") {
    if (!inTransaction) Append<ovnCFWOSUpdate>(element, owner, queue, rapi);
  }
}

// ---- the GPS chip ------------------------------------------------------------

bool UpdateGpsChip(ovnCFWRAPI* rapi, ce::XmlNode* document) {
  try {
    ce::XmlNode* element = document->SelectSingleNode(u"//ovnFWGpsChipUpdate");
    if (!element) return false;
    const std::u16string* version = Attr(element, u"version");
    const std::u16string* file = Attr(element, u"file");
    const std::u16string* library = Attr(element, u"device-handler");
    if (!version || !file || !library || version->empty() || file->empty() || library->empty())
      throw std::runtime_error("Invalid script format! ( <ovnFWGPSUpdate> )");
    SetStepIcon(CurrentStep(), 1);
    // Both paths are checked before the unit is contacted. The results are not needed, since the
    // handler is given the names as they stand in the package.
    InPackage(GetProgramFolder() + *file);
    InPackage(GetProgramFolder() + *library);
    ovnCFWGpsHandler handler;
    handler.Create(rapi, *library);
    const std::u16string unit = handler.GetFirmwareVersion();
    LogWide(u"GPS chip firmware: unit %ls, package %ls\r", {Arg(unit), Arg(*version)});
    // An equal or newer version on the unit ends the matter here, so the chip is not written
    // again. False is returned for this, for a package without the element and for a failure
    // alike; true means that the new version was confirmed.
    if (CompareGpsVersions(unit, *version) >= 0) {
      LogNarrow("GPS chip firmware is up to date\r");
      return false;
    }
    ShowStatus(kTextGpsUpdate);
    handler.UpdateFirmware(*file);
    // The receiver's own answer afterwards says whether the firmware went
    // in: a flash it accepted but did not take is no update.
    const std::u16string now = handler.GetFirmwareVersion();
    if (CompareGpsVersions(now, *version) < 0)
      ThrowDeviceError("GPS chip firmware still %ls after the update to %ls",
                       {Arg(now), Arg(*version)});
    LogWide(u"GPS chip firmware updated to %ls\r", {Arg(now)});
    return true;
  } catch (const std::exception& e) {
    // The message is passed as an argument and not as the format, so percent signs in it are not
    // read as fields.
    LogNarrow("%s", {Arg(e.what())});
    LogNarrow("ERROR: GPS chip firmware update failed!\r");
    return false;
  }
}

}  // namespace uplift
