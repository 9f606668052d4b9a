// The place's pages (control class 3211, screen 94): a notebook (child
// 180) of the place's Info and Options pages. The keys of controls 101
// and 104 switch to the other page; those of 102, 103 and 105 go to the
// page shown. A change of the client's results redraws through the keys'
// message 33. UI thread only.
#pragma once

#include "ui/basecontrol.h"

class CNotebook;
class CPlaceSearchClient;

class CPlaceSearchPages : public CBaseControl {
 public:
  static constexpr uint16_t kClassId = 3211;
  static constexpr uint16_t kScreenId = 94;
  static constexpr WORD kPagesId = 180;

  CPlaceSearchPages(uint16_t id, const PegRect& rect, ovnCNamedObjectMap* map,
                    const LayoutNode* node);
  bool Initialize() override;
  bool CreateChildren() override;
  int Message(const PegMessage& m) override;

  CNotebook* Pages() const { return m_pages; }
  PegThing* ShownPage() const;

 private:
  CNotebook* m_pages = nullptr;
  CPlaceSearchClient* m_client = nullptr;
};

void JoinPlaceSearchPages();
