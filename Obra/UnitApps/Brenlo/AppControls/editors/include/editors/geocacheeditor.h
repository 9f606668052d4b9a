// The geocache screen's pages (screen 108, the item screens' host over the
// geocache slot): the geocache editor (class 3235, "Info"), the shared info
// page with the difficulty and terrain ratings (1 to 5 in halves) and the
// hider; and the details editor (class 3236, "Details"): hint, short and
// long description through the text entry, each label kept 8 pixels below
// the field above as the fields grow with their text. Values change only
// through the slot's holder. UI thread only.
#pragma once

#include <cstdint>
#include <string>

#include "editors/iteminfopage.h"

class CDropDownList;
class PegTextBox;

class CGeocacheEditor : public CItemInfoPage {
 public:
  static constexpr uint16_t kClassId = 3235;
  enum : WORD { kDifficulty = 117, kTerrain = 119, kHider = 121 };
  static constexpr uint16_t kFirstSymbolImage = 808;

  CGeocacheEditor(uint16_t id, const PegRect& rect, ovnCNamedObjectMap* map,
                  const LayoutNode* node);
  bool CreateChildren() override;
  int Message(const PegMessage& m) override;

  // Any name: a clash is the store's to refuse.
  bool CheckName(const std::u16string&, std::u16string*) const override { return true; }
  double Difficulty() const { return m_difficulty; }
  double Terrain() const { return m_terrain; }
  const std::u16string& Hider() const { return m_hider; }

 protected:
  CItemEditData& Data() const override;
  int32_t& SlotMode() const override;
  bool HasItem() const override;
  std::u16string& NameOf(CItemEditData& d) const override;
  std::u16string HolderName() const override;
  void Commit() override;
  std::u16string ClashText(const std::u16string& name, size_t most) const override;
  WORD NameEntryTitle() const override;
  WORD CancelCreateText() const override;
  uint8_t SymbolSet() const override { return 1; }
  bool MakeRoutePoint(CRoutePoint* point) override;
  void LoadOwnFields(const CItemEditData& d) override;
  bool StoreOwnFields(CItemEditData& d) override;
  void RefreshOwn() override;
  bool ApplyOwnEntry(const std::u16string& text) override;

 private:
  // The rating the list shows; `value` set from its selection.
  void ShowRating(CDropDownList* list, double value);
  bool TakeRating(CDropDownList* list, double* value);

  CDropDownList* m_difficultyList = nullptr;
  CDropDownList* m_terrainList = nullptr;
  std::u16string m_hider;
  double m_terrain = 0, m_difficulty = 0;
};

class CGeocacheDetailsEditor : public CBaseControlInfoPage {
 public:
  static constexpr uint16_t kClassId = 3236;
  enum : WORD {
    kHintLabel = 201,
    kHint = 202,
    kShortLabel = 203,
    kShort = 204,
    kLongLabel = 205,
    kLong = 206,
  };
  static constexpr int kGap = 8;

  CGeocacheDetailsEditor(uint16_t id, const PegRect& rect, ovnCNamedObjectMap* map,
                         const LayoutNode* node);
  bool Initialize() override;
  bool CreateChildren() override;
  int Message(const PegMessage& m) override;

  // Each field as high as its text, the rows below moved after it.
  void LayOut();

 private:
  void Load();
  void Store();
  void TakeEntry();
  void OpenEntry(WORD field);
  PegTextBox* Field(WORD id) const;

  WORD m_entering = 0;
};

void JoinGeocacheItemScreen();
