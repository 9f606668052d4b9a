// The place's pages (control class 3211, screen 94): a notebook (child
// 180) of the place's Info and Options pages. The keys of controls 101
// and 104 switch to the other page; those of 102, 103 and 105 go to the
// page shown. When the client's results change from outside (the maps
// were reloaded) the pages close, as by the Back key: the place they show
// may be gone. UI thread only.
#pragma once

#include "ui/basecontrol.h"
#include "ui/placesearchclient.h"

class CNotebook;

class CPlaceSearchPages : public CBaseControl, public CPlaceSearchListener {
 public:
  static constexpr uint16_t kClassId = 3211;
  static constexpr uint16_t kScreenId = 94;
  static constexpr WORD kPagesId = 180;

  CPlaceSearchPages(uint16_t id, const PegRect& rect, ovnCNamedObjectMap* map,
                    const LayoutNode* node);
  bool Initialize() override;
  bool CreateChildren() override;
  int Message(const PegMessage& m) override;
  void OnPlaceResultsChanged() override;

  CNotebook* Pages() const { return m_pages; }
  PegThing* ShownPage() const;

 private:
  CNotebook* m_pages = nullptr;
  CPlaceSearchClient* m_client = nullptr;
};

void JoinPlaceSearchPages();
