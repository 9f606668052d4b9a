// The navigation data fields page (screen 79, class 3174: four live
// fields, a tap opens the picker for that slot) and the data-field picker
// (screen 80, class 3175: twenty live fields in two scrolling columns;
// the pick goes to the client's result slot and closes the picker). Their
// fields are kept by a data field panel, as the other screens' are. The
// slots' types are stored as saved setting 0x0D011073. UI thread.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "ovndataids.h"
#include "settings/fieldpick.h"
#include "ui/basecontrol.h"

class CDataFieldPanel;
class CIconText;

constexpr ovnDataID_t SS_NAVINFO_LAYOUT_ID = 0x0D011073u;
constexpr std::array<int32_t, 4> kNavInfoDefaults = {19, 20, 1, 3};

// The stored layout; the defaults when absent or short.
std::array<int32_t, 4> LoadNavInfoLayout();
bool StoreNavInfoLayout(const std::array<int32_t, 4>& types);

class CNavInfoFieldsPage : public CBaseControl {
 public:
  static constexpr uint16_t kClassId = 3174;
  CNavInfoFieldsPage(uint16_t id, const PegRect& rect, ovnCNamedObjectMap* map,
                     const LayoutNode* node);
  ~CNavInfoFieldsPage() override;
  bool Initialize() override;
  bool CreateChildren() override;
  int Message(const PegMessage& m) override;
  void Draw() override;
  int32_t SlotType(int slot) const { return slot >= 1 && slot <= 4 ? m_types[slot - 1] : 0; }
  int Selected() const { return m_selected; }
  CDataFieldPanel* Fields() const { return m_fields; }

 private:
  void Select(int slot);
  // Takes the picker's result for the selected slot; false when none.
  bool ApplyPick();
  void ClearLooks();
  void StoreLayout();
  std::array<CIconText*, 4> m_slots{};
  std::array<int32_t, 4> m_types = kNavInfoDefaults;
  int m_selected = 0;
  CDataFieldPanel* m_fields = nullptr;  // a child of the page
};

class CFieldPickerPage : public CBaseControl {
 public:
  static constexpr uint16_t kClassId = 3175;
  CFieldPickerPage(uint16_t id, const PegRect& rect, ovnCNamedObjectMap* map,
                   const LayoutNode* node);
  ~CFieldPickerPage() override;
  bool Initialize() override;
  bool CreateChildren() override;
  int Message(const PegMessage& m) override;
  void Draw() override;
  // The client found, one of kFieldPickClients; null before Initialize.
  const char* Client() const { return m_client; }
  void SetPickResult(int32_t type);
  CDataFieldPanel* Fields() const { return m_fields; }

 private:
  CDataFieldPanel* m_fields = nullptr;  // a child of the page
  const char* m_client = nullptr;
};

// The English captions of the field types, and classes 3174 and 3175
// joined to the control factory.
void JoinNavFieldScreens();
