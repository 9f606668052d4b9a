// The Info page of the item screens: what the waypoint editor (class 3230)
// and the geocache editor (3235) share. Name, symbol, position, elevation,
// creation date, distance and direction from here, GO (save, then
// guidance there from the current position) and save; the entries of the
// name, the two coordinates and the elevation through the text entry, the
// symbol through the icon selection, the date through the date entry.
// Values change only through the slot's holder, which writes the store.
// Back asks before a new item is dropped and saves an existing one. A new
// item takes the local time as its date when a fix arrives. UI thread only.
#pragma once

#include <cstdint>
#include <string>

#include "ce/time.h"
#include "ce/types.h"
#include "navscreens/infopagehost.h"

class CIconText;
struct CRoutePoint;
struct CItemEditData;

class CItemInfoPage : public CBaseControlInfoPage {
 public:
  enum : WORD {
    kGo = 101,
    kGoCaption = 102,
    kSave = 103,
    kSymbol = 104,
    kName = 105,
    kFirstCoord = 107,
    kSecondCoord = 108,
    kDistance = 110,
    kElevation = 111,
    kDirection = 113,
    kDate = 115,
  };
  // What the open entry edits; kOwnEntry is the derived page's text.
  enum EntryStep : int32_t {
    kNoEntry = 0,
    kFirstCoordEntry = 1,
    kSecondCoordEntry = 2,
    kElevationEntry = 3,
    kNameEntry = 4,
    kOwnEntry = 5,
  };
  enum Pending : int32_t { kNothing = 0, kTextPending = 1, kSymbolPending = 2, kDatePending = 3 };
  static constexpr int32_t kExistingItem = 6;
  // A waypoint made for a photo of the media application.
  static constexpr int32_t kMediaItem = 5;
  static constexpr uint32_t kMediaPositionCode = 208;
  static constexpr WORD kFixTimer = 291;

  // A row the page lays out itself: id, caption text (0 none), rectangle
  // from the page's top-left corner, whether it is a label only.
  struct Row {
    WORD id;
    WORD textId;
    PegRect rect;
    bool label;
  };

  CItemInfoPage(uint16_t id, const PegRect& rect, ovnCNamedObjectMap* map, const LayoutNode* node,
                uint16_t firstSymbolImage);
  // The page's title leaves the shell toolbar with it.
  ~CItemInfoPage() override;
  bool Initialize() override;
  int Message(const PegMessage& m) override;

  // False with its message when the name may not be used.
  virtual bool CheckName(const std::u16string& name, std::u16string* message) const = 0;
  // Writes the item through the slot's holder (an unchanged existing one
  // is not written); false with the reason shown.
  bool Save();
  // Save, then a route from here to the item shown on the map; when the
  // user takes it, guidance starts with its arrival alarms and the
  // screens close down to the map.
  bool GoTo();
  // The Options page made a duplicate: the entered name becomes the new
  // item's, which is saved.
  bool BeginNameChange();
  // The entered name (or `text` when given) checked; true when no new
  // name was entered.
  bool CheckEnteredName(std::u16string* message, const std::u16string* text = nullptr) const;

  const std::u16string& Name() const { return m_name; }
  double Latitude() const { return m_latitude; }
  double Longitude() const { return m_longitude; }
  double Elevation() const { return m_elevation; }
  const FILETIME& Created() const { return m_created; }
  int32_t Symbol() const { return m_symbol; }
  bool DateKnown() const { return m_dateKnown; }
  bool Modified() const { return m_modified; }
  EntryStep Entry() const { return m_entry; }
  // The screen's named objects (the exchange records).
  ovnCNamedObjectMap* Objects() const;

 protected:
  // The kind's slot and holder.
  virtual CItemEditData& Data() const = 0;
  virtual int32_t& SlotMode() const = 0;
  virtual bool HasItem() const = 0;
  virtual std::u16string& NameOf(CItemEditData& d) const = 0;
  virtual std::u16string HolderName() const = 0;
  // Throws the store's exception.
  virtual void Commit() = 0;
  virtual std::u16string ClashText(const std::u16string& name, size_t most) const = 0;
  virtual WORD NameEntryTitle() const = 0;
  virtual WORD CancelCreateText() const = 0;
  // The icon selection's set: 0 waypoint symbols, 1 geocache types.
  virtual uint8_t SymbolSet() const = 0;
  virtual bool MakeRoutePoint(CRoutePoint* point) = 0;
  // Whether a save by the save button hands the map the menu key once the
  // screens closed down to it.
  virtual bool MenuKeyAfterSave() const { return true; }
  // The derived page's own values.
  virtual void LoadOwnFields(const CItemEditData&) {}
  virtual bool StoreOwnFields(CItemEditData&) { return false; }
  virtual void RefreshOwn() {}
  // The derived page's own entry came back with `text`; true when taken.
  virtual bool ApplyOwnEntry(const std::u16string&) { return false; }

  // Children from the layout, else the shared rows and the page's own;
  // false when one is missing.
  bool BuildChildren(const Row* own, size_t count);
  void OpenEntry(WORD child, WORD titleId, const std::u16string& text, int32_t maxLength,
                 EntryStep step);
  void SetText(WORD child, const std::u16string& text);
  // A message box over the page; the answer's button id.
  uint16_t Box(uint16_t layout, const WCHAR* text);
  void Refresh();
  // Shows a coordinate's text; where it stands in the field.
  PegPoint PlaceCoordinate(WORD child, const std::u16string& text, bool formatted);
  // The grid zone before the first coordinate's text standing at `text`.
  void ShowZoneCaption(const std::u16string& first, const PegPoint& text);
  void StoreFields();
  void SetModified() { m_modified = true; }
  // The event that lets the flow map open the child's screen.
  void ToScreen(WORD child);
  // An existing item keeps `go` and loses `save`; a new one loses `go` and
  // its caption, and `save` takes the keys. False when one is missing.
  bool ArrangeButtons(WORD go, WORD save);

 private:
  void LoadFields();
  bool ApplyEntry();
  bool ApplySymbol();
  bool ApplyDate();
  void OpenCoordinateEntry(WORD child, EntryStep step);
  void OpenSymbolChoice();
  void ShowSymbol();
  void ShowDistanceAndDirection();
  void ShowOnMap();
  // An item made here or at the map's point with a fix keeps that fix's
  // coordinates and height: their fields take no entry.
  void LockFixedFields();
  bool SaveClicked();
  bool BackPressed();
  void FixTick();

  uint16_t m_firstSymbolImage;
  double m_longitude = 0, m_latitude = 0, m_elevation = 0;
  FILETIME m_created{};
  int32_t m_symbol = 0;
  int32_t m_mode = 0;
  int32_t m_objectId = 0;
  std::u16string m_name;
  EntryStep m_entry = kNoEntry;
  Pending m_pending = kNothing;
  // The entry, symbol or date screen took the focus from the page: its
  // closing gives the focus back like a message box's, and is its return.
  bool m_entryShown = false;
  bool m_dateKnown = false;
  bool m_modified = false;
  bool m_fieldsLocked = false;
};

// The compass point of a bearing in degrees (0 to 360): its text id.
WORD CompassPointText(double bearing);
void RegisterItemInfoTexts();
