// Storages, memory cards and the folder table list (query type 2).
//
// A card carries "orvik_card.id" with its identity number; its folders and
// media are stored with that number and with paths rooted at "\sdmmc"
// whatever name it is mounted under, so the card is found again when it
// comes back. Storage ids 0 and 1 are internal (paths unchanged).
#pragma once

#include <cstdint>
#include <string>

#include "media/medialibrary.h"
#include "mlhandle.h"
#include "mlfiletypes.h"
#include "mltable.h"

#define MEDIA_CARD_ID_FILE u"orvik_card.id"
#define MEDIA_STORED_CARD_ROOT u"\\sdmmc"

// Absent cards remembered beyond this many: the oldest is forgotten.
constexpr int32_t kRememberedAbsentCards = 5;
constexpr int32_t kFolderAbsent = 4;
constexpr int32_t kFolderToScan = 1;
constexpr int32_t kCardMountChars = 64;

// An entry of the component's storage list.
struct MediaCard {
  WCHAR mount[kCardMountChars];
  int32_t id;
};

// The storage id of a path; a card seen the first time gets its identity
// (read from its file, or drawn, written and kept) and a card list entry.
int32_t CardIdOfPath(MediaLibState* lib, const WCHAR* path);
std::u16string ToStoredPath(const MediaLibState* lib, int32_t storage, const WCHAR* path);
std::u16string ToMountPath(const MediaLibState* lib, int32_t storage, const WCHAR* stored);
int32_t MountPathLength(const MediaLibState* lib, int32_t storage);
// The 128-bit identifier of a name: its 16-byte pieces summed per half.
void ObjectIdOfName(const WCHAR* name, uint8_t out[16]);

// Entry 8's record.
struct MediaAddFolder {
  int32_t id;  // in and out: the new id when 0 or below
  int32_t unused;
  int32_t subfolders;
  WCHAR path[520];
};
// Entry 11's record.
struct MediaFolderInfo {
  int32_t id;
  int32_t subfolders;
  int32_t callers;
  WCHAR path[260];
  WCHAR description[260];
};

// Folder items: values[0] ParentId, values[3] subfolder flag, values[4]
// on-card flag; texts[0] the shown path, texts[2] the description.
class CFolderTable : public CMediaLibTable {
 public:
  using CMediaLibTable::CMediaLibTable;
  int32_t DeleteItem(int32_t id, int32_t flag) override;
  int32_t SetValue(int32_t id, uint32_t code, const void* data, int32_t size) override;
  int32_t GetValue(int32_t id, uint32_t code, void* buffer, int32_t* size) override;
  int32_t Load() override;

  int32_t AddFolder(MediaAddFolder* record, int32_t storage);
  int32_t AddFolderByPath(int32_t storage, const WCHAR* path, int32_t* id);
  int32_t GetFolderInfo(int32_t index, MediaFolderInfo* out) const;
  int32_t GetMediaCounts(uint32_t counts[kMediaCountWords]);
  // whole = 0: the folder part of a stored file path.
  int32_t FindFolderId(int32_t storage, const WCHAR* name, int32_t* id, int32_t whole);
  int32_t MarkStorageForScan(int32_t storage);
  // removed: 0 inserted, 4 removed.
  int32_t OnCardChange(int32_t storage, const WCHAR* mount, int32_t removed);
  int32_t SetFolderTreeState(int32_t id, int32_t tree);

  // Single changes the host reports (codes 1 file created, 2 deleted, 3
  // contents changed, 4 renamed, 5 folder created, 6 deleted, 7 renamed, 8
  // card present, 9 card gone); 3 for other codes. Paths are real paths;
  // newPath only for the renames.
  int32_t ApplyChange(int32_t code, int32_t storage, const WCHAR* path, const WCHAR* newPath);
  int32_t FileAdded(int32_t storage, const WCHAR* path, int32_t kind);
  int32_t FileRemoved(int32_t storage, const WCHAR* path, int32_t kind);
  int32_t FileNameChanged(int32_t storage, const WCHAR* path, int32_t kind, const WCHAR* newPath,
                          int32_t newKind);
  int32_t FolderAdded(int32_t storage, const WCHAR* path);
  int32_t FolderRemoved(int32_t storage, const WCHAR* path);
  int32_t FolderNameChanged(int32_t storage, const WCHAR* path, const WCHAR* newPath);
  int32_t FindMediaId(const WCHAR* path, int32_t kind, int32_t storage, int32_t* id);

 private:
  struct NewFile {
    int32_t kind;
    int32_t storage;
    std::u16string path;
    uint64_t size;
    MediaDateTime written;
    int32_t folderId;
  };
  int32_t InsertMediaRow(NewFile* file);
  int32_t RefreshMusicTags(int32_t storage, const WCHAR* path, int32_t folderId);
  int32_t Kind(const WCHAR* path) const;
  int32_t m_changeKind = -1;
  int32_t m_changeNewKind = -1;

  // A one-column integer query with the texts bound; 0 and the value, or
  // 2 when there is no row.
  int32_t QueryInt(const WCHAR* text, int32_t* out, const WCHAR* const* texts, int32_t count);
  int32_t ReadName(int32_t id, void* buffer, int32_t* size);
};

// The component's default handle: the folder list, whose opening also
// creates any missing part of the schema.
class CFolderHandle : public CMediaLibHandle {
 public:
  explicit CFolderHandle(MediaLibState* lib);
  int32_t Open(const MediaQuerySpec* query) override;
  int32_t IsType(int32_t type) const override { return type == kQueryFolders; }
  CFolderTable* Folders() const { return static_cast<CFolderTable*>(m_table); }

  // Entry 8: the folder, and with its recursive flag every folder below it
  // (names beginning with '.' skipped), the background scan paused first.
  int32_t AddFolderTree(MediaAddFolder* record);
  // The change code of a path event (1 to 9; 0 a rescan; -1 none).
  int32_t ClassifyChange(const WCHAR* path, const WCHAR* newPath, int32_t event) const;
  // Hands the core's event sink {id, 0, type, 4, state}.
  void ReportChange(int32_t mediaType, int32_t recordId, int32_t state);

  // Entry 12: a path event as the database change, host reports and scan
  // requests it calls for.
  int32_t NotifyPathChange(const MediaPathChange* change);
  // The database side of a change code: the folder table's dispatcher.
  virtual int32_t ApplyChange(int32_t code, int32_t storage, const WCHAR* path,
                              const WCHAR* newPath);

  int32_t fileAdded = 0;
  int32_t foldersAdded = 0;
};
