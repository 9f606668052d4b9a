// The one screen of every item list and picker: a title, a sort selector
// with the provider's sort options, the rows with an icon each (or a text
// in their place when there are none), row actions through a popup or a
// tap, and the sort chosen last remembered per list kind in the saved
// setting SS_LIST_SORT_ID (kept only when the user leaves with Back). The
// provider supplies the rows, the handler carries out the actions; a
// screen that the list opens tells it what to do when it is current again
// through the pending action. UI thread.
#pragma once

#include <any>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ui/basecontrol.h"

class CDropDownList;
class CVirtualListControl;
class PegTextBox;

constexpr uint32_t kListSortSettingId = 0x0D011081;  // SS_LIST_SORT_ID

struct ItemSortOption {
  int32_t mode = 0;
  int32_t searchFlag = 0;  // filters by the search text; a reload on entering or leaving it
  int32_t promptFlag = 0;  // choosing it asks for the search text
  std::u16string label;
  std::u16string searchText;
};
using SortOptionRef = std::shared_ptr<ItemSortOption>;

class CItemProvider {
 public:
  virtual ~CItemProvider() = default;
  // The provider typed as its own class, for the handlers' any_cast.
  virtual std::any GetAny() = 0;
  virtual const std::vector<SortOptionRef>& GetSortOptions() const { return m_options; }
  virtual int GetCount() const = 0;
  virtual std::u16string GetText(int i) const = 0;
  virtual uint16_t GetIcon(int i) const = 0;
  // A short text the row shows whole after the item's text (a distance).
  virtual std::u16string GetDetail(int i) const {
    (void)i;
    return {};
  }
  virtual bool SortAfterLoad() const { return true; }
  virtual int GetDefaultSortIndex() const { return 0; }
  virtual std::u16string GetEmptyText() const { return {}; }
  virtual void Load() = 0;
  virtual void Sort() {}
  virtual void RemoveAt(int i) { (void)i; }
  virtual void UpdateAt(int i) { (void)i; }
  // The current option becomes the previous one.
  virtual void SetSortOption(const SortOptionRef& option);
  const SortOptionRef& Current() const { return m_current; }
  const SortOptionRef& Previous() const { return m_previous; }

 protected:
  void AddOption(int32_t mode, int32_t search, int32_t prompt, std::u16string label);
  std::vector<SortOptionRef> m_options;
  SortOptionRef m_current;
  SortOptionRef m_previous;
};

class CItemListScreen;

class CItemListHandler {
 public:
  virtual ~CItemListHandler() = default;
  virtual void SetScreen(CItemListScreen* screen) { m_screen = screen; }
  virtual void Primary(int i) { (void)i; }
  virtual void Activate(int i) { (void)i; }
  virtual void Delete(int i) { (void)i; }
  // False stops the screen's own handling of the key.
  virtual bool KeyPressed(int i, int key) {
    (void)i, (void)key;
    return true;
  }
  // Bit 0 the popup's left button, bit 1 its right one; 0: a tap runs
  // Primary.
  virtual uint32_t RowActions() const { return 0; }
  // 1: 449, 450; 2: 451, 452; else 0, 0.
  virtual void RowActionBitmaps(int which, uint16_t* normal, uint16_t* pressed) const;
  virtual void OnReturn() {}

 protected:
  CItemListScreen* m_screen = nullptr;
};

// Sort option indexes in the saved setting's order of list kinds.
struct ListSortSetting {
  uint16_t index[6] = {0, 0, 0, 0, 0, 0};
};
// The setting's slot of a list kind's class id; -1 for another.
int ListSortSlot(uint16_t classId);

enum : int32_t {
  kPendingNone = 0,
  kPendingSearch = 1,
  kPendingUpdate = 2,
  kPendingRemove = 3,
  kPendingReload = 4,
  kPendingReturn = 5,
};

class CItemListScreen : public CBaseControl {
 public:
  enum : uint16_t {
    kTitleBarId = 101,
    kTitleId = 100,
    kEmptyTextId = 102,
    kSelectorId = 1010,
    kListId = 1012,
    kFirstOptionRow = 25000,
  };

  CItemListScreen(uint16_t id, const PegRect& rect, const LayoutNode* node, ovnCNamedObjectMap* map,
                  std::shared_ptr<CItemProvider> provider,
                  std::shared_ptr<CItemListHandler> handler, std::u16string title,
                  uint16_t classId);
  ~CItemListScreen() override;

  bool Initialize() override;
  bool CreateChildren() override;
  int Message(const PegMessage& m) override;

  virtual void PostPickDone();
  virtual void SetPendingUpdate() { m_pending = kPendingUpdate; }
  virtual void SetPendingRemove() { m_pending = kPendingRemove; }
  virtual void SetPendingReturn() { m_pending = kPendingReturn; }
  virtual void SetPendingReload() { m_pending = kPendingReload; }
  virtual void RunPendingAction();
  virtual bool ActivatePrimary();
  virtual void Refill() { FillRows(); }

  // The provider's row i goes and the rows follow; the selection stays in
  // range.
  void RemoveItem(int i);
  // Kit message 0x4005 with the event to the parent.
  void SendNavigationEvent(int event);
  int SelectedRow() const;
  int RowCount() const;
  int32_t Pending() const { return m_pending; }
  CItemProvider& Provider() const { return *m_provider; }
  CDropDownList* Selector() const { return m_selector; }
  CVirtualListControl* List() const { return m_list; }
  bool ShowsEmptyText() const { return m_emptyShown; }

 private:
  void FillSortSelector();
  void FillRows();
  void ShowEmptyText();
  void ShowRows();
  void OnSortSelected();
  bool PrepareSearchEntry();
  void ApplySearchText();
  void ShowRowActions();
  void SetListSortIndex(int index);
  // Runs a handler's action: failures show in the error box.
  template <class F>
  void Guarded(F action);

  CDropDownList* m_selector = nullptr;
  CVirtualListControl* m_list = nullptr;
  PegTextBox* m_empty = nullptr;
  bool m_emptyShown = false;
  int32_t m_pending = kPendingNone;
  std::shared_ptr<CItemProvider> m_provider;
  std::shared_ptr<CItemListHandler> m_handler;
  ListSortSetting m_sort;
  uint16_t m_classId;
  std::u16string m_title;
};

// Both texts present, the name at least as long, and its first characters
// equal to the text without regard to case; an empty text lets all pass.
bool NameStartsWith(const std::u16string& name, const std::u16string& text);

// The English texts of the lists' string ids.
void RegisterListTexts();
