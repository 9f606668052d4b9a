// Data of the media items stored with a point of interest (pictures,
// texts): loaded into the "MEDIA" attribute of a POI detail on request, a
// text item cut to the owner's text attribute limit.
#pragma once

#include <cstdint>
#include <memory>

#include "geocoding/placeoutput.h"
#include "geocoding/placerequests.h"
#include "kxdb/placenames.h"

class ovnCDestinationSelection;

// One loaded media item: its text as name, type, total size, bytes read and
// the data.
class ovnCMediaItem : public ovnCNamedItem {
 public:
  ovnCMediaItem(const char* type, const char* text);
  ~ovnCMediaItem() override;
  // A zero-filled buffer of the size (reused when unchanged); 0 frees it.
  uint8_t* Allocate(int32_t size);
  int32_t m_nTotalSize = 0;
  int32_t m_nReadSize = 0;
  char m_szType[8] = {};
  uint8_t* m_pData = nullptr;
  int32_t m_nDataSize = 0;
};

class ovnCPOIAttrDataCreator {
 public:
  explicit ovnCPOIAttrDataCreator(ovnCDestinationSelection* owner) : m_pOwner(owner) {}
  virtual ~ovnCPOIAttrDataCreator() = default;

  uint32_t Create(ovnBCRequest* request, kxCDbMultiGroupSearch* imageSearch,
                  kxCDbGroupSearch* databaseSearch, int32_t* count);
  uint32_t ReadItems(kxPoiDetails_t* details, ovnCAttributeRecord* attribute, uint16_t itemIndex,
                     int32_t* count);

 private:
  ovnCDestinationSelection* m_pOwner;
};
