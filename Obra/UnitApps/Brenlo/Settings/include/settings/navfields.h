// The navigation data fields page (screen 79, class 3174: four live
// fields, a tap opens the picker for that slot) and the data-field picker
// (screen 80, class 3175: twenty live fields in two scrolling columns;
// the pick goes to the client's result slot and closes the picker). The
// slots' types are stored as saved setting 0x0D011073. UI thread, but the
// fix arrives on the provider's thread.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>

#include "ovnbccomponent.h"
#include "ovnldprecords.h"
#include "settings/fieldpick.h"
#include "ui/basecontrol.h"

class CIconText;

constexpr ovnDataID_t SS_NAVINFO_LAYOUT_ID = 0x0D011073u;
constexpr std::array<int32_t, 4> kNavInfoDefaults = {19, 20, 1, 3};

// The live values of the fields a screen registers: the fix-bound types
// (speed, heading, elevation, time, date, accuracy, position) from the
// provider's last fix, dashes for the route and trip types, which this
// set does not follow. Texts are rewritten when the screen draws after a
// new fix, a new field or a change of units or coordinate format.
class CNavFieldSet : public ovnBCComponent {
 public:
  CNavFieldSet();
  ~CNavFieldSet() override;
  bool AddField(int32_t type, CIconText* widget);
  // Rebinds `widget` from `oldType` to `newType`; false when not bound so.
  bool ChangeFieldType(int32_t oldType, CIconText* widget, int32_t newType);
  void Start();
  void Stop();
  bool Started() const { return m_publisher != nullptr; }
  // Caption and value of every field from the last fix.
  void Update();
  // The value text of a type for a fix (the field's second line for the
  // position types goes to `second` when given).
  static std::u16string ValueText(int32_t type, const ovnPVTData_t& pvt);
  ovnConsumerCallback_t GetConsumerCallback(ovnDataID_t id) override;
  void SetFix(const ovnPVTData_t& pvt);

 private:
  static void OnFix(ovnBCComponent*, ovnBCComponent*, ovnDataID_t, ovnCData<>*);
  std::map<int32_t, std::pair<int32_t, CIconText*>> m_fields;  // by sequence
  int32_t m_sequence = 0;
  ovnBCComponent* m_publisher = nullptr;
  std::mutex m_lock;
  ovnPVTData_t m_fix;
  bool m_newFix = true;             // under the lock
  bool m_stale = true;              // fields added or retyped since the last update
  std::array<int32_t, 3> m_look{};  // units, coordinate format, datum of the last update
};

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
  CNavFieldSet* Fields() const { return m_fields; }

 private:
  void Select(int slot);
  // Takes the picker's result for the selected slot; false when none.
  bool ApplyPick();
  void ClearLooks();
  void StoreLayout();
  std::array<CIconText*, 4> m_slots{};
  std::array<int32_t, 4> m_types = kNavInfoDefaults;
  int m_selected = 0;
  CNavFieldSet* m_fields = nullptr;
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
  CNavFieldSet* Fields() const { return m_fields; }

 private:
  CNavFieldSet* m_fields = nullptr;
  const char* m_client = nullptr;
};

// The English captions of the field types, and classes 3174 and 3175
// joined to the control factory.
void JoinNavFieldScreens();
