// The "Search For:" entry of the place search (control class 3210, screen
// 95): the text entry page with its caption (child 55) and keyboard
// (child 56) that hands the typed name to the shared client as its
// spelled text. An empty text clears it and goes back. UI thread only.
#pragma once

#include "navscreens/textentrypage.h"

class CPlaceSearchClient;

class CPlaceSpellEntry : public CTextEntryPage {
 public:
  static constexpr uint16_t kClassId = 3210;
  static constexpr uint16_t kScreenId = 95;
  static constexpr WORD kCaption = 55, kField = 56;

  CPlaceSpellEntry(uint16_t id, const PegRect& rect, ovnCNamedObjectMap* map,
                   const LayoutNode* node);
  bool Initialize() override;
  bool CreateChildren() override;
  int Message(const PegMessage& m) override;

 private:
  void Submit(const std::u16string& typed);
  CPlaceSearchClient* m_client = nullptr;
};

void JoinPlaceSpellEntry();
