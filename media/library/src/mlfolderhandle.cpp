// The folder handle's own work: folder trees added breadth first, and the
// change code and host report of a path event.
#include <deque>
#include <new>
#include <string>

#include "media/sys.h"
#include "media/sysfile.h"
#include "mlcore.h"
#include "mlfiletypes.h"
#include "mlfolders.h"
#include "mlscheduler.h"

namespace {

constexpr size_t kTreePathChars = 259;

// Whether the folder table has a row for this folder path.
bool KnownFolder(CFolderTable* folders, MediaLibState* lib, int32_t storage, const WCHAR* path) {
  std::u16string stored = ToStoredPath(lib, storage, path);
  LowerCasePath(stored.data());
  if (!stored.empty() && stored.back() == u'\\') stored.pop_back();
  int32_t id = 0;
  return folders->FindFolderId(storage, stored.c_str(), &id, 1) == kSqlOk && id > 0;
}

}  // namespace

int32_t CFolderHandle::AddFolderTree(MediaAddFolder* record) {
  if (!record || !Folders()) return kListBadArg;
  MediaLibPauseScan(m_lib);
  record->path[519] = 0;
  // The folder's own add answers: a full disk is not a success, nor is a
  // folder known already; the tree below a known folder may have grown.
  const int32_t storage = CardIdOfPath(m_lib, record->path);
  const int32_t rc = Folders()->AddFolder(record, storage);
  bool known = false;
  if (rc == kSqlOk)
    foldersAdded = 1;
  else if (rc == kSqlFailed)
    known = KnownFolder(Folders(), m_lib, storage, record->path);
  if ((rc != kSqlOk && !known) || record->subfolders != 1) return rc;
  std::deque<std::u16string> queue;
  queue.emplace_back(record->path);
  WCHAR name[kTreePathChars + 1];
  while (!queue.empty()) {
    std::u16string folder = std::move(queue.front());
    queue.pop_front();
    if (folder.empty() || folder.back() != u'\\') folder += u'\\';
    SysFind* find = SysFindFirst((folder + u"*.*").c_str(), kSysFindFolders);
    if (!find) return kListNoMemory;
    int32_t isFolder = 0;
    while (SysFindNextName(find, name, &isFolder, kTreePathChars + 1)) {
      const std::u16string path = name;
      const std::u16string leaf = path.substr(path.rfind(u'\\') + 1);
      // "." and "..", and hidden folders such as ".thumbnails".
      if (!isFolder || leaf.empty() || leaf[0] == u'.') continue;
      record->subfolders = 0;
      const size_t n = path.size() < 519 ? path.size() : 519;
      SysMemCopy(record->path, path.c_str(), n * sizeof(WCHAR));
      record->path[n] = 0;
      record->id = 0;
      if (Folders()->AddFolder(record, CardIdOfPath(m_lib, record->path)) == kSqlOk)
        foldersAdded = 1;
      queue.push_back(path);
    }
    SysFindClose(find);
  }
  return kSqlOk;  // a subfolder that is there already is no failure
}

int32_t CFolderHandle::ClassifyChange(const WCHAR* path, const WCHAR*, int32_t event) const {
  if (event == 1) return 0;
  if (!path) return -1;
  std::u16string lowered = path;
  LowerCasePath(lowered.data());
  const std::u16string root = m_lib->cardRoot ? m_lib->cardRoot : MEDIA_STORED_CARD_ROOT;
  std::u16string rootLowered = root;
  LowerCasePath(rootLowered.data());
  if (lowered.find(u'\\', 1) == std::u16string::npos &&
      lowered.find(rootLowered) != std::u16string::npos)
    return event == 2 ? 8 : event == 3 ? 9 : -1;
  if (SysIsDirectory(path)) return event == 2 ? 5 : event == 3 ? 6 : event == 5 ? 7 : -1;
  switch (event) {
    case 2: return 1;
    case 3: return 2;
    case 4: return 3;
    case 5: return 4;
    default: return -1;
  }
}

void CFolderHandle::ReportChange(int32_t mediaType, int32_t recordId, int32_t state) {
  auto* core = static_cast<CMediaLibCore*>(m_lib->core);
  if (!core) return;
  const MediaLibProgress progress{recordId, 0, mediaType, 4, state};
  core->EventSink(3, &progress);
}

int32_t CFolderHandle::ApplyChange(int32_t code, int32_t storage, const WCHAR* path,
                                   const WCHAR* newPath) {
  if (!Folders()) return kListBadArg;
  return Folders()->ApplyChange(code, storage, path, newPath);
}

int32_t CFolderHandle::NotifyPathChange(const MediaPathChange* change) {
  if (!change || !Folders()) return kListBadArg;
  const int32_t storage = CardIdOfPath(m_lib, change->path);
  if (change->event == 1) {
    Folders()->MarkStorageForScan(storage);
    MediaLibRequestScan(m_lib);
    return kSqlOk;
  }
  if (!change->path) return kListBadArg;
  auto classOf = [&](const WCHAR* path) {
    return ClassifyMediaPath(path, m_lib->photoExtensions, m_lib->musicExtensions,
                             m_lib->videoExtensions, m_lib->audiobookExtensions);
  };
  const int32_t kind = classOf(change->path);
  int32_t code = ClassifyChange(change->path, change->newPath, change->event);
  if (code < 0) return kListUnsupported;
  // A folder deleted from disk no longer looks like one: its row tells.
  if (code == 2 && KnownFolder(Folders(), m_lib, storage, change->path)) code = 6;
  if (code == 8) {
    foldersAdded = 0;
    MediaAddFolder record{};
    record.unused = 1;
    record.subfolders = 1;
    const size_t n = SysWcsLen(change->path) < 519 ? SysWcsLen(change->path) : 519;
    SysMemCopy(record.path, change->path, n * sizeof(WCHAR));
    AddFolderTree(&record);
  }
  const int32_t rc = ApplyChange(code, storage, change->path, change->newPath);
  // A changed file that is listed already fails its insert; its record is
  // still the one the host hears about.
  if (rc == kSqlOk || (code == 3 && rc == kSqlFailed)) {
    switch (code) {
      case 1:
        if (kind >= 1) fileAdded = 1;
        if (kind == kMediaPhoto) ReportChange(kMediaPhoto, -1, 3);
        break;
      case 2:
        if (kind >= 1) ReportChange(kind, 0, 3);
        break;
      case 3: {
        int32_t id = 0;
        const int32_t found =
            Folders()->FindMediaId(change->path, kind, CardIdOfPath(m_lib, change->path), &id);
        if (found == kSqlOk && (kind == kMediaPhoto || kind == kMediaMusic || kind == kMediaVideo))
          ReportChange(kind, id, 3);
        if (fileAdded && kind >= 1) ReportChange(kind, 0, 3);
        fileAdded = 0;
        break;
      }
      case 4: {
        const int32_t renamed = change->newPath ? classOf(change->newPath) : 0;
        if (kind >= 1) ReportChange(kind, 0, 3);
        if (renamed >= 1 && renamed != kind) ReportChange(renamed, 0, 3);
        break;
      }
      case 9: ReportChange(0, 0, 3); break;
      default: ReportChange(0, 0, 2); break;
    }
  }
  if (code == 8 && foldersAdded) MediaLibRequestScan(m_lib);
  if (code == 9) MediaLibPauseScan(m_lib);
  return rc;
}
