/*
 * Runs a device update from the loaded package to the reboot. The thread function loads the
 * package and hands it to the run, which recovers interrupted work, converts the user database,
 * validates, repairs the NAND for one model family, executes and restarts the unit. Failures
 * travel as exceptions: the run rolls back, cleans up and rethrows, and the thread function logs
 * them and returns false. The NAND repair depends on its order, since formatting may start only
 * once the backup is complete and the scan has passed.
 */
#include "uplift/updaterun.h"

#include <ce/files.h>
#include <ce/utf.h>

#include <stdexcept>
#include <vector>

#include "remote/remoteapi.h"
#include "uplift/gpxbackup.h"
#include "uplift/handler.h"
#include "uplift/progress.h"
#include "uplift/update.h"
#include "uplift/usbnotify.h"
#include "uplift/wizard.h"
#include "upliftids.h"

namespace uplift {

namespace {

// A counted reference to the device access object for one scope.
class Held {
 public:
  explicit Held(ovnCFWRAPI* rapi) : m_rapi(rapi) { m_rapi->AddRef(); }
  ~Held() { m_rapi->Release(); }
  // A copy would release a reference it never added, so copying is ruled out.
  Held(const Held&) = delete;
  Held& operator=(const Held&) = delete;

 private:
  ovnCFWRAPI* m_rapi;
};

// The amount is the work done since the previous call, not a running total; the percent is the
// position within the current stage.
void Report(ovnCFWRAPI* rapi, uint64_t percent, uint64_t amount) {
  ReportProgress(static_cast<uint32_t>(percent), amount,
                 [rapi](uint32_t overall) { rapi->WriteProgress(overall); });
}

void WriteAll(HANDLE file, const BYTE* bytes, size_t size) {
  size_t done = 0;
  while (done < size) {
    DWORD put = 0;
    // WriteFile may succeed with fewer bytes than asked, so the loop goes on from the offset
    // reached. A success with zero bytes counts as failure, or the loop would never end.
    if (!WriteFile(file, bytes + done, static_cast<DWORD>(size - done), &put, nullptr) || !put)
      throw std::runtime_error("Fail backup NAND");
    done += put;
  }
}

struct PcHandle {
  HANDLE h;
  // CreateFileW signals failure with INVALID_HANDLE_VALUE rather than null, so that is the value
  // left unclosed.
  ~PcHandle() {
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
  }
};

// Backup and scan: nothing of the NAND has changed yet.
void SaveAndScan(ovnCFWHandler& handler, ovnCFWRAPI* rapi, const std::u16string& backupPath,
                 const NandGeometry& g) {
  // CREATE_ALWAYS discards a backup already at this path.
  PcHandle file{CreateFileW(backupPath.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                            CREATE_ALWAYS, 0, nullptr)};
  if (file.h == INVALID_HANDLE_VALUE) throw std::runtime_error("Couldn't create backup file");
  // Four passes each report about one unit per block: backup, scan, format and restore. A NAND of
  // 1000 blocks makes 4000 units.
  ResetProgress(uint64_t{4} * g.blocks);
  ShowStatus(kTextNandBackup);
  ShowFileLine(kTextNandReadBlocks, {Arg(0u), Arg(g.blocks)});
  // Kept in 64 bits so that the multiplication by 100 below cannot wrap.
  uint64_t first = 0;
  for (;;) {
    const std::vector<BYTE> blocks =
        handler.NandRead(static_cast<uint32_t>(first), kNandChunk, g.blockSize);
    WriteAll(file.h, blocks.data(), blocks.size());
    const uint64_t read = blocks.size() / g.blockSize;
    first += read;
    ShowFileLine(kTextNandReadBlocks, {Arg(static_cast<uint32_t>(first)), Arg(g.blocks)});
    Report(rapi, first * 100 / g.blocks, read);
    // Only a short chunk ends the loop, so a block count that is an exact multiple of the chunk
    // takes one further read.
    if (read < kNandChunk) break;
  }
  // The data must have reached the PC's disk, and cover every block, before the caller goes on to
  // format.
  if (!FlushFileBuffers(file.h)) throw std::runtime_error("Fail backup NAND");
  if (first < g.blocks) throw std::runtime_error("Fail backup NAND");

  ShowStatus(kTextNandScan);
  // The call with false comes once, ahead of the loop; the calls with true then poll until the
  // state is no longer busy. A final state other than zero is an error.
  NandProgress p = handler.NandScan(false);
  ShowFileLine(kTextNandScanBlocks, {Arg(0u), Arg(g.blocks)});
  uint32_t seen = 0;
  while (p.state == kHandlerBusy) {
    WaitOnDevice(500);
    p = handler.NandScan(true);
    // The count is cumulative and the difference unsigned, so this relies on it not falling
    // between polls.
    Report(rapi, uint64_t{p.second} * 100 / g.blocks, p.second - seen);
    ShowFileLine(kTextNandScanBlocks, {Arg(seen), Arg(g.blocks)});
    seen = p.second;
  }
  if (p.state != 0) throw std::runtime_error("Error in NAND");
}

}  // namespace

void RepairNand(ovnCFWRAPI* rapi, const std::u16string& backupPath) {
  Held held(rapi);
  SetStepIcon(1, 1);
  ShowStatus(kTextNandBackup);
  ShowStatus(kTextNandUnmount);
  ovnCFWHandler handler(rapi);
  const NandGeometry g = handler.NandUmount();
  try {
    SaveAndScan(handler, rapi, backupPath, g);
  } catch (...) {
    // A failed remount is swallowed so that the outer throw still passes on the error that stopped
    // the backup or scan.
    try {
      handler.NandMount();
    } catch (...) {
    }
    throw;
  }

  // From here on the backup file is what the NAND is rebuilt from, and an exception leaves without
  // the remount above.
  ShowStatus(kTextNandFormat);
  NandProgress p = handler.NandFormat(false);
  uint32_t phase = p.first, percent = 0;
  ShowFileLine(kTextFormatStart);
  while (p.state == kHandlerBusy) {
    WaitOnDevice(500);
    p = handler.NandFormat(true);
    // The loop stores phase 1 but not phase 2, so phase 1 is announced once while polls in phase 2
    // keep reaching the percentage.
    if (p.first == phase) continue;
    if (p.first == 1) {
      phase = 1;
      ShowFileLine(kTextFormatErase);
    } else if (p.first == 2) {
      // Turns the gain in percent into blocks: from 40 to 45 percent of 2000 blocks gives 5 * 2000
      // / 100 = 100. A falling percentage counts as zero instead of wrapping.
      Report(rapi, p.second,
             uint64_t{p.second > percent ? p.second - percent : 0} * g.blocks / 100);
      ShowFileLine(kTextFormatPercent, {Arg(p.second)});
      percent = p.second;
    }
  }
  if (p.state != 0) throw std::runtime_error("Error while formatting NAND");

  ShowStatus(kTextNandRestore);
  PcHandle file{CreateFileW(backupPath.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                            OPEN_EXISTING, 0, nullptr)};
  if (file.h == INVALID_HANDLE_VALUE) throw std::runtime_error("Fail write NAND");
  ShowFileLine(kTextNandWriteBlocks, {Arg(0u), Arg(g.blocks)});
  uint32_t position = 0, count = kNandChunk;
  std::vector<BYTE> blocks;
  while (position < g.blocks) {
    // Trims the last chunk: with a chunk of 64, 100 blocks go as 64 and then 36.
    count = std::min(count, g.blocks - position);
    blocks.resize(uint64_t{count} * g.blockSize);
    DWORD got = 0;
    // A short read is an error too, so a partly filled buffer is not written to the NAND.
    if (!ReadFile(file.h, blocks.data(), static_cast<DWORD>(blocks.size()), &got, nullptr) ||
        got != blocks.size())
      throw std::runtime_error("Fail write NAND");
    handler.NandWrite(position, count, blocks.data(), g.blockSize);
    position += count;
    Report(rapi, uint64_t{position} * 100 / g.blocks, count);
    ShowFileLine(kTextNandWriteBlocks, {Arg(position), Arg(g.blocks)});
  }
  handler.NandMount();
  ShowStatus(kTextReady);
  ShowFileLineFmt(u"");
  SetStepIcon(1, 0);
}

// The caller owns the count added here and returns it through GiveBackRemote.
ovnCRemoteAPI* CountedRemote(ovnCFWRAPI* rapi) {
  rapi->Remote()->Upcount();
  return rapi->Remote();
}

void GiveBackRemote(ovnCRemoteAPI* api) { api->Downcount(); }

// ---- the run ----------------------------------------------------------------

namespace {

// The temporaries of the run in the unit's root go at its end (the device
// handler library's copy, which the reboot call still needs, among them); a
// unit already restarting keeps them (logged).
void RemoveTemporaries(ovnCFWRAPI* rapi) {
  rapi->RemoveTemporaries();
  rapi->m_bstrHandler.clear();
}

// Folders and files an earlier run was cut off while switching are made
// whole before anything reads them (the user store the conversion reads
// among them).
void RecoverPackageFolders(ovnCFWRAPI* rapi, ce::XmlDocument& package) {
  ce::XmlNode* document = package.Document();
  if (!document) return;
  for (ce::XmlNode* folder : document->SelectNodes(u"//ovnFWUpdateDirectory"))
    if (const std::u16string* target = folder->Attribute(u"target-path"))
      RecoverDeviceFolder(rapi, *target);
  // Files of the unit the items replace, in the update and in its
  // transactions: a copy item's and an ini file's target, or a commit's.
  const auto recover = [rapi](ce::XmlNode* item, const char16_t* folderName) {
    const std::u16string* folder = item->Attribute(folderName);
    const std::u16string* file = item->Attribute(u"file");
    if (!folder || !file || file->empty()) return;
    std::u16string target = *folder;
    // Adds a separator only where one is lacking: "\Windows" and "a.ini" give "\Windows\a.ini". An
    // empty folder leaves the bare file name.
    if (!target.empty() && target.back() != u'\\') target += u'\\';
    target += *file;
    if (target.size() <= MAX_PATH) RecoverDeviceFile(rapi, target);
  };
  for (ce::XmlNode* root : document->SelectNodes(u"ovnFWUpdate")) {
    std::vector<ce::XmlNode*> owners{root};
    for (ce::XmlNode* transaction : root->SelectNodes(u"ovnFWUpdateTransaction"))
      owners.push_back(transaction);
    for (ce::XmlNode* owner : owners) {
      for (const char16_t* kind : {u"ovnFWUpdateFile", u"ovnFWReplaceFile"})
        for (ce::XmlNode* item : owner->SelectNodes(kind)) recover(item, u"target-path");
      // Ini items name their folder in source-path, unlike the two kinds above.
      for (ce::XmlNode* item : owner->SelectNodes(u"ovnFWINIUpdate")) recover(item, u"source-path");
    }
  }
}

}  // namespace

// Takes ownership of the package and returns true or throws; it does not return false.
bool RunUpdate(std::unique_ptr<ce::XmlDocument> package, ovnCFWRAPI* rapi, ovnCFWSheet* sheet) {
  Held held(rapi);
  rapi->ConnectAndUnloadShell();
  auto* update = new ovnCFWUpdate(rapi);
  Ref<ovnCFWUpdate> hold(update);
  const HWND page = sheet ? sheet->m_progress.m_hWnd : nullptr;
  try {
    rapi->RemoveStaleTemporaries();
    // Has to precede ParseDocument, which the package is moved into.
    RecoverPackageFolders(rapi, *package);
    ShowStatusText(u"Converting user database...");
    ConvertUserDatabase(rapi, page);
    FreeSpace space;
    // Measured after recovery and conversion, so the figures reflect what those steps left on the
    // unit.
    space.hdd = rapi->GetHDDFreeSpace();
    space.objectStore = rapi->GetObjectStoreFreeSpace();
    update->ParseDocument(std::move(package));
    try {
      update->Validate(space);
    } catch (const std::overflow_error&) {
      // Lack of space gets its own message, then takes the same rollback path as other errors.
      MessageBoxW(page, kLowMemoryWarning, u"", MB_ICONERROR);
      throw;
    }
    UpdateGpsChip(rapi, update->DocumentNode());
    SetStepIcon(0, 0);
    SetStepIcon(1, 2);
    const CString model = sheet ? sheet->m_strTargetModel : CString();
    const bool rightCtrl = sheet && sheet->m_progress.m_bRightCtrl;
    // The family is the upper part of the model value: 0x00120034 >> 16 is 0x12. The repair runs
    // before Execute, so the update's files are written after the restore and not overwritten by
    // it.
    if ((GetModelValue(model) >> 16) == kNandRepairFamily && !rightCtrl)
      RepairNand(rapi, GetProgramFolder() + u"Nand.bkp");
    SetStepIcon(2, 1);
    // The total is not set in this function, so this must follow Validate, the one call that is
    // given the structure.
    ResetProgress(space.totalBytes);
    int flag = 0;
    update->Execute(&flag);
    SetStepIcon(2, 0);
    SetStepIcon(3, 1);
    CorrectRouteBackups();
    LogNarrow("Cleanup...");
    DeleteLocalDatabaseCopies();
  } catch (...) {
    // Disconnect comes last because the rollback and the cleanup still work on the unit.
    update->Rollback();
    RemoveTemporaries(rapi);
    rapi->Disconnect();
    throw;
  }
  LogText(kTextUpdateDone);
  LogText(kTextRebooting);
  // Kept outside the block above so that a failed reboot does not roll back a finished update.
  try {
    ovnCFWHandler(rapi).Reboot();
    LogText(kTextUpdateDone);
    SetStepIcon(3, 0);
  } catch (...) {
    // A unit that does not restart on request is updated all the same.
    SetStepIcon(3, 2);
  }
  RemoveTemporaries(rapi);
  return true;
}

bool UpdateRunThread(ovnCFWSheet* sheet) {
  char instance[14] = {};
  GetDeviceInstanceId(instance);
  LogNarrow("\r\r\r======= UPDATE SESSION START (DeviceID: %hs) =======\r\r",
            {Arg(std::string(instance))});
  SetStepIcon(0, 1);
  const std::u16string path = GetProgramFolder() + u"ovnFWUpd.xml";
  ovnCFWRAPI* rapi = GetFWRAPI();
  bool ok = false;
  auto package = std::make_unique<ce::XmlDocument>();
  if (!package->Load(path.c_str())) {
    LogText(kTextLogRule);
    LogText(kTextNoPackage, {Arg(path)});
  } else {
    // No exception from the run passes this point; each is logged and leaves the result false.
    try {
      ok = RunUpdate(std::move(package), rapi, sheet);
    } catch (const std::exception& e) {
      LogText(kTextLogRule);
      LogException(e.what());
    } catch (...) {
      LogText(kTextLogRule);
      LogText(kTextUnknownError);
    }
  }
  // After a failure this marks the step that was current when the run stopped.
  SetStepIcon(CurrentStep(), ok ? 0 : 3);
  // Gives back the reference from GetFWRAPI; the run has already released the one it held itself.
  rapi->Release();
  return ok;
}

}  // namespace uplift
