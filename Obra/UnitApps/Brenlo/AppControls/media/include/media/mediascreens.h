// The media screens: "Add Media" of the waypoint (class 3231) and
// geocache (3232) editors, which lists the item's attached files and
// attaches what the media application hands over. UI thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "items/item.h"
#include "items/titledscreen.h"
#include "media/mediafilehub.h"

struct LayoutTables;
class PegList;
class PegPrompt;

class CListControl;
class ThumbnailBitmap;

// Every open Add Media screen refills its list (kit message 0x400B).
void PostMediaChanged();

// The media screen of the waypoint (3231) or geocache (3232) being edited:
// the "Add Media" button hides the navigation window and asks the media
// application for its views (1125); a row opens that file's preview there
// (copy-data 202); a file handed over is attached unless it is there
// already. Rows: a 70 x 46 thumbnail of a BMP, JPEG, GIF or PNG picture
// (imaging/thumbnaildecoder.h) or the kind's icon, the name, date and
// time. Thumbnails stay the control's until it is destroyed; the rows
// only borrow their bitmaps.
class CMediaControl : public CTitledScreen, public CMediaFileListener {
 public:
  static constexpr uint16_t kWaypointClass = 3231;
  static constexpr uint16_t kGeocacheClass = 3232;
  enum : WORD { kButton = 1, kList = 2 };
  enum : WORD { kIconImage = 284, kIconAudio = 848, kIconVideo = 869 };

  CMediaControl(uint16_t classId, uint16_t id, const PegRect& rect, const LayoutNode* node);
  ~CMediaControl() override;
  bool Initialize() override { return CreateChildren(); }
  bool CreateChildren() override;
  int Message(const PegMessage& m) override;
  bool OnMediaFile(CMediaFileHub& hub) override;

  void FillList();
  void OpenPreview(int index);
  // The icon of a file that has no thumbnail (0: none in the pack).
  static WORD KindIcon(const std::u16string& path);
  const std::shared_ptr<AttachmentList>& Attachments() const { return m_attachments; }
  CListControl* List() const { return m_list; }
  size_t ThumbnailCount() const { return m_thumbnails.size(); }

 private:
  std::u16string ItemName() const;

  CListControl* m_list = nullptr;
  std::shared_ptr<AttachmentList> m_attachments;
  std::vector<std::shared_ptr<ThumbnailBitmap>> m_thumbnails;
  uint16_t m_classId;
};

// One row's text: the file name up to its first dot (a path without a
// folder whole), a bar, the date
// ("MM/dd/yyyy") and the time ("hh:mm", 12-hour).
std::u16string MediaRowText(const std::u16string& path, const FILETIME& when);

// "Attached places" (class 3106, screen 8): the waypoints and geocaches
// the hub's file is attached to, under the file's name; closing it tells
// the media application (1127).
class CAttachedPlacesScreen : public CBaseControl {
 public:
  static constexpr uint16_t kClassId = 3106;
  enum : WORD { kNameButton = 2, kName = 3, kTitleButton = 1, kTitle = 5, kList = 6 };

  CAttachedPlacesScreen(uint16_t id, const PegRect& rect, const LayoutNode* node);
  ~CAttachedPlacesScreen() override;
  bool Initialize() override { return CreateChildren(); }
  bool CreateChildren() override;
  int Message(const PegMessage& m) override;
  // Rows: the item's name, its symbol's (or type's) image.
  void Fill();
  CListControl* List() const { return m_list; }
  const std::vector<std::u16string>& Rows() const { return m_rows; }

 private:
  CListControl* m_list = nullptr;
  PegPrompt* m_name = nullptr;
  std::u16string m_fileName;
  std::vector<std::u16string> m_rows;
};

void JoinMediaScreens();
