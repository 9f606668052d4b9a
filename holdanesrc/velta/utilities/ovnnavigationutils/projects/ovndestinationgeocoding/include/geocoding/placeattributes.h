// Attribute records of the detail places (a name and a value as the map
// database gives them) with their media items, held through reference
// holders so that one media item can serve several attributes and is freed
// with its last reference; and the owned lists of these. Everything runs in
// the caller's thread; nothing is locked.
#pragma once

#include <cstdint>

#include "ovncontainers.h"

#define OVN_ATTRIBUTE_TEXT_SIZE 256  // 255 characters and the terminator

// Holds one reference to a media item record. A record not made on the heap
// for sharing (heap mark 0) is never referenced: the holder keeps a copy of
// its base part (kind and name) instead.
class ovnCMediaItemRef {
 public:
  explicit ovnCMediaItemRef(ovnCNamedItem* item);
  ~ovnCMediaItemRef();
  ovnCMediaItemRef(const ovnCMediaItemRef&) = delete;
  ovnCMediaItemRef& operator=(const ovnCMediaItemRef&) = delete;
  ovnCNamedItem* Get() const { return m_pItem; }

 private:
  ovnCNamedItem* m_pItem = nullptr;
};

// Owned list of element pointers; emptying deletes each element.
template <typename T>
class ovnCOwnedList : public ovnCPtrArray {
 public:
  ovnCOwnedList() : ovnCPtrArray(false, true) {}
  ~ovnCOwnedList() override { Empty(); }
  void Empty() {
    if (m_bAutoDelete) {
      for (int32_t i = 0; i < GetCount(); ++i) {
        T* p = static_cast<T*>(GetAt(i));
        if (m_bIsArray) {
          delete[] p;
        } else {
          delete p;
        }
      }
    }
    RemoveAll();
  }
  T* Item(int32_t index) const { return static_cast<T*>(GetAt(index)); }
};

class ovnCMediaItemList : public ovnCOwnedList<ovnCMediaItemRef> {};

// Name, value and media items of one attribute.
class ovnCAttributeRecord {
 public:
  // The texts are left unset; Assign fills them.
  ovnCAttributeRecord() = default;
  // Null texts stay empty; longer texts are cut to 255 characters.
  ovnCAttributeRecord(const char* name, const char* value);
  virtual ~ovnCAttributeRecord();
  ovnCAttributeRecord(const ovnCAttributeRecord&) = delete;
  ovnCAttributeRecord& operator=(const ovnCAttributeRecord&) = delete;

  void Clear();
  bool IsEmpty() const { return m_szName[0] == 0; }
  // A null item adds nothing.
  void AddMediaItem(ovnCNamedItem* item);
  // Takes the holder at the index out of the list and releases it.
  void RemoveMediaItem(uint16_t index);
  // Copies the texts and takes a new reference to each of the other's items.
  void Assign(const ovnCAttributeRecord& other);

  const char* GetName() const { return m_szName; }
  const char* GetValue() const { return m_szValue; }
  const ovnCMediaItemList& GetMediaItems() const { return m_MediaItems; }

 private:
  char m_szName[OVN_ATTRIBUTE_TEXT_SIZE];
  char m_szValue[OVN_ATTRIBUTE_TEXT_SIZE];
  ovnCMediaItemList m_MediaItems;
};

// Attribute of a point-of-interest detail.
class ovnCPlaceAttribute : public ovnCAttributeRecord {
 public:
  using ovnCAttributeRecord::ovnCAttributeRecord;
};

// Attribute of a group member detail.
class ovnCGroupAttribute : public ovnCAttributeRecord {
 public:
  using ovnCAttributeRecord::ovnCAttributeRecord;
};

class ovnCPlaceAttributeList : public ovnCOwnedList<ovnCPlaceAttribute> {};
class ovnCGroupAttributeList : public ovnCOwnedList<ovnCGroupAttribute> {};

// Empties `target` and appends a deep copy of each of the source's records.
template <typename List, typename Record>
void ovnCopyAttributeList(List& target, const List& source) {
  target.Empty();
  for (int32_t i = 0; i < source.GetCount(); ++i) {
    const Record* r = source.Item(i);
    if (r == nullptr) continue;
    Record* copy = new Record();
    copy->Assign(*r);
    target.Add(copy);
  }
}
