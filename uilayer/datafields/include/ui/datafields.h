// Data fields: the catalogue of data-field kinds with their no-data
// texts, the data-field control showing one kind (caption over value, the
// fix kinds formatted from the last PVT record of the location data
// provider) and its pop-up chooser. The provider's thread writes the last
// record and the UI thread reads it, both under one lock.
#pragma once

#include <cstdint>
#include <string>

#include "ovnbccomponent.h"
#include "ovnldprecords.h"
#include "peg/pegcontrols.h"
#include "ui/basecontrol.h"

class CSkinButton;
class CTextView;

enum DataFieldGroup : int32_t {
  kDataFieldNone = 0,
  kDataFieldFix = 1,
  kDataFieldTrip = 2,
  kDataFieldRoute = 3,
};

struct DataFieldInfo {
  int32_t id;  // 16 ends the table
  const WCHAR* name;
  int32_t group;
};

constexpr int32_t kDataFieldCount = 16;
// Ids 0 to 15 in their positions, then the end entry.
extern const DataFieldInfo DataFieldList[kDataFieldCount + 1];
// By kind id; null at 16.
extern const WCHAR* const DataFieldNoDataText[kDataFieldCount + 1];

// A copy of the last PVT record any data field received (zeroed before
// the first).
ovnPVTData_t LastPvtRecord();
void StoreLastPvtRecord(const ovnPVTData_t& record);
// The value text of a kind from a record; empty for the kinds the control
// does not fill.
std::u16string FormatDataField(int32_t kind, const ovnPVTData_t& record);

class CGpsDataField : public CBaseControl, public ovnBCComponent {
 public:
  static constexpr WORD kNamePromptId = 2;
  static constexpr WORD kValuePromptId = 3;
  static constexpr WORD kChooserResult = 1;

  CGpsDataField(const PegRect& rect, WORD id, int32_t kind, PegThing* owner);
  CGpsDataField(const PegRect& rect, WORD id, PegThing* owner)
      : CGpsDataField(rect, id, kDataFieldCount, owner) {}
  ~CGpsDataField() override;

  bool Initialize() override;
  bool CreateChildren() override;
  int Message(const PegMessage& m) override;
  void Draw() override;
  ovnConsumerCallback_t GetConsumerCallback(ovnDataID_t id) override;

  void SelectKind(int32_t kind);
  void UpdateValue();
  void SetSelectable(bool on);
  void OpenChooser();

  int32_t Kind() const { return m_kind; }
  bool Changed() const { return m_changed; }
  CSkinButton* NamePrompt() const { return m_name; }
  CTextView* ValuePrompt() const { return m_value; }

 private:
  static void OnPvtData(ovnBCComponent* consumer, ovnBCComponent* publisher, ovnDataID_t id,
                        ovnCData<>* data);

  bool m_changed = false;
  bool m_selectable = false;
  int32_t m_kind;
  PegThing* m_owner;
  CSkinButton* m_name = nullptr;
  CTextView* m_value = nullptr;
  ovnBCComponent* m_publisher = nullptr;
};

// The list of kinds; the result goes to the owner through the kit queue:
// type `result`, parameter the kind, first word 1 accepted, 0 cancelled.
class CDataFieldChooser : public PegListWindow {
 public:
  static constexpr WORD kItemId = 2;

  CDataFieldChooser(const PegRect& rect, const DataFieldInfo* catalogue, PegThing* owner,
                    WORD result);
  int Message(const PegMessage& m) override;
  void Draw() override;
  PegVerticalList* Items() const { return m_list; }

 private:
  void FillList();
  void Finish(bool accepted, int kind);

  PegThing* m_owner;
  WORD m_result;
  const DataFieldInfo* m_catalogue;
  PegVerticalList* m_list = nullptr;
};
