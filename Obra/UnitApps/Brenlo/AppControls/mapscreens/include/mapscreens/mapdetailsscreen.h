// The map details screen (class id 3130, layout 27): one map image of the
// presentation the Maps screen put into the selection slot at a time (its
// name as the title, version, provider, product, notice and file place),
// arrows stepping through the images, and a delete button that deletes the
// shown image's file after a question. When no image is left, the emptied
// presentation goes back through the slot and the screen reports result 4.
// UI thread only.
#pragma once

#include <cstdint>
#include <string>

#include "mapscreens/mappresentation.h"
#include "peg/pegwidgets.h"
#include "ui/basecontrol.h"

constexpr uint16_t kMapDetailsClass = 3130;
constexpr WORD kDetailsNext = 2;
constexpr WORD kDetailsPrevious = 3;
constexpr WORD kDetailsOk = 4;
constexpr WORD kDetailsDelete = 5;
constexpr SHORT kDetailsResultEmpty = 4;

class CMapDetailsScreen : public CBaseControl {
 public:
  CMapDetailsScreen(uint16_t id, const PegRect& rect, ovnCNamedObjectMap* owner,
                    const LayoutNode* node);
  ~CMapDetailsScreen() override;

  bool Initialize() override;
  bool CreateChildren() override;
  int Message(const PegMessage& m) override;
  // The screen, then the shown image's logo at (5, 45).
  void Draw() override;

  uint32_t Index() const { return m_index; }
  const MapPresentationPtr& Presentation() const { return m_presentation; }
  // "(Internal) a.mgi", "(SD Card) b.imi", "() c" by where the file lies.
  static std::u16string FormatLocation(const std::u16string& path);

 private:
  void ShowCurrentImage();
  void SetFieldValue(PegRect& r, WORD label, PegPrompt** value, const std::u16string& text);
  // false when the deletion ended the screen (its result is `*result`).
  bool DeleteShown(int* result);
  int ReportResult(SHORT code);
  // The shown image's logo decoded (none when it has none or it does not
  // decode).
  void LoadLogo(const MapImagePtr& image);

  PegThing* m_left = nullptr;
  PegThing* m_right = nullptr;
  PegPrompt* m_version = nullptr;
  PegPrompt* m_provider = nullptr;
  PegPrompt* m_product = nullptr;
  PegPrompt* m_notice = nullptr;
  PegPrompt* m_file = nullptr;
  PegTextBox* m_title = nullptr;
  MapPresentationPtr m_presentation;
  uint32_t m_index = 0;
  PegBitmap* m_logo = nullptr;
};

// The screens' English texts into the kit's string tables.
void RegisterMapDetailsTexts();
