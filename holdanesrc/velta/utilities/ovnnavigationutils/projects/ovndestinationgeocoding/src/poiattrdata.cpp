// Media item data of a POI detail; see geocoding/poiattrdata.h.
#include "geocoding/poiattrdata.h"

#include <cstdlib>
#include <cstring>

#include "fetcherutil.h"
#include "geocoding/destinationselection.h"

ovnCMediaItem::ovnCMediaItem(const char* type, const char* text) : ovnCNamedItem(1, text) {
  ovnfetch::CopyCut(m_szType, sizeof m_szType, type);
}

ovnCMediaItem::~ovnCMediaItem() { std::free(m_pData); }

uint8_t* ovnCMediaItem::Allocate(int32_t size) {
  if (size <= 0) {
    std::free(m_pData);
    m_pData = nullptr;
    m_nDataSize = 0;
    return nullptr;
  }
  if (m_pData == nullptr || m_nDataSize != size) {
    std::free(m_pData);
    m_pData = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(size)));
    m_nDataSize = m_pData != nullptr ? size : 0;
  }
  if (m_pData != nullptr) std::memset(m_pData, 0, static_cast<size_t>(size));
  return m_pData;
}

uint32_t ovnCPOIAttrDataCreator::Create(ovnBCRequest* request, kxCDbMultiGroupSearch* imageSearch,
                                        kxCDbGroupSearch* databaseSearch, int32_t* count) {
  if (request == nullptr || request->GetKind() != OVN_REQUEST_POI_ATTR_DATA)
    return OVN_PLACE_BAD_REQUEST;
  auto* detail = dynamic_cast<ovnCPOIDetailPlace*>(request->GetParent());
  if (detail == nullptr) return OVN_PLACE_BAD_REQUEST;
  const auto* typed = dynamic_cast<const ovnCPOIAttrDataRequest*>(request);
  const ovnPOIAttrDataRequestOptions_t options =
      typed != nullptr ? typed->GetOptions() : ovnPOIAttrDataRequestOptions_t{};
  kxCDbGroupSearch* search = databaseSearch;
  if (options.allDatabases && imageSearch != nullptr)
    search = imageSearch->GetDatabaseSearch(detail->GetDatabaseIndex());
  kxIPlaceNameFactory* names =
      m_pOwner != nullptr ? kxPlaceNames(m_pOwner->GetDBHandle()) : nullptr;
  kxSearchResult_t result;
  if (search == nullptr || names == nullptr || search->GetResultById(detail->GetId(), &result) != 0)
    return OVN_PLACE_NOT_MADE;
  ovnCPlaceAttribute* attribute = detail->GetAttribute(options.attributeIndex);
  if (options.attributeIndex >= detail->GetAttributes().GetCount() || attribute == nullptr)
    return OVN_PLACE_NOT_MADE;
  if (std::strcmp(attribute->GetName(), "MEDIA") != 0) return OVN_PLACE_DONE;
  kxPoiDetails_t details;
  if (names->GetPoiDetails(search, detail->GetId(), &details) != 0) return OVN_PLACE_NOT_MADE;
  ReadItems(&details, attribute, options.itemIndex, count);
  return OVN_PLACE_DONE;
}

uint32_t ovnCPOIAttrDataCreator::ReadItems(kxPoiDetails_t* details, ovnCAttributeRecord* attribute,
                                           uint16_t itemIndex, int32_t* count) {
  if (count != nullptr) *count = 0;
  if (details == nullptr || details->media.empty()) return OVN_PLACE_ENGINE_FAILED;
  while (attribute->GetMediaItems().GetCount() > 0) attribute->RemoveMediaItem(0);
  const int32_t limit = m_pOwner != nullptr ? m_pOwner->GetTextAttributeLimit() : 0;
  for (size_t i = 0; i < details->media.size(); ++i) {
    if (itemIndex != 0xFFFF && itemIndex != i) continue;
    kxIMediaItem* item = details->media[i];
    const int32_t length = item->GetLength();
    if (length <= 0) continue;
    auto* record = new ovnCMediaItem(item->GetTypeName(), item->GetText());
    int32_t want = length;
    if (std::strcmp(item->GetTypeName(), "TXT") == 0 && limit > 0 && limit < length) want = limit;
    uint8_t* buffer = record->Allocate(want);
    if (buffer == nullptr) {
      delete record;
      continue;
    }
    item->Open();
    record->m_nReadSize = item->Read(buffer, want);
    record->m_nTotalSize = length;
    attribute->AddMediaItem(record);
    item->Close();
  }
  if (count != nullptr) *count = static_cast<int32_t>(details->media.size());
  return OVN_PLACE_DONE;
}
