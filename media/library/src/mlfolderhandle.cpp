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

}  // namespace

int32_t CFolderHandle::AddFolderTree(MediaAddFolder* record) {
  if (!record || !Folders()) return kListBadArg;
  MediaLibPauseScan(m_lib);
  record->path[519] = 0;
  // The folder's own add answers: a full disk is not a success.
  const int32_t rc = Folders()->AddFolder(record, CardIdOfPath(m_lib, record->path));
  if (rc == kSqlOk) foldersAdded = 1;
  if (rc != kSqlOk || record->subfolders != 1) return rc;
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
