// Place lists: every place search appends its results to a list the caller
// owns (PlaceOutput, over place records); the word searches use text lists
// (over char). A list that owns its items deletes them on Clear and on
// destruction; entries may be null.
#pragma once

#include <cstdint>
#include <type_traits>

#include "geocoding/placerecords.h"
#include "ovncontainers.h"

class ovnCGenericOutput : public ovnCPtrArray {
 public:
  ovnCGenericOutput(bool isArray, bool autoDelete) : ovnCPtrArray(isArray, autoDelete) {}
};

template <typename T>
class ovnCPlaceOutput : private ovnCGenericOutput {
 public:
  ovnCPlaceOutput(bool isArray, bool autoDelete) : ovnCGenericOutput(isArray, autoDelete) {}
  ~ovnCPlaceOutput() override { Clear(); }
  ovnCPlaceOutput(const ovnCPlaceOutput&) = delete;
  ovnCPlaceOutput& operator=(const ovnCPlaceOutput&) = delete;

  // Deletes owned items, then empties the list. Place records are always
  // deleted one by one through their virtual destructor (an array form would
  // not know the derived class); texts as arrays when the flag says so.
  void Clear() {
    if (m_bAutoDelete) {
      for (int32_t i = 0; i < GetCount(); ++i) {
        T* item = GetAt(i);
        if (item == nullptr) continue;
        if (m_bIsArray && !std::is_polymorphic_v<T>) {
          delete[] item;
        } else {
          delete item;
        }
      }
    }
    RemoveAll();
  }
  // Text lists: deletes each owned item as an array, then empties the list.
  void ClearArrays() {
    if (m_bAutoDelete) {
      for (int32_t i = 0; i < GetCount(); ++i) delete[] GetAt(i);
    }
    RemoveAll();
  }

  void Add(T* item) { ovnCPtrArray::Add(item); }
  int32_t GetCount() const { return ovnCPtrArray::GetCount(); }
  T* GetAt(int32_t index) const { return static_cast<T*>(ovnCPtrArray::GetAt(index)); }
  bool OwnsItems() const { return m_bAutoDelete != 0; }
};

// The list type that the place search client passes to every fetch.
class PlaceOutput : public ovnCPlaceOutput<ovnBCPlace> {
 public:
  // The user interface's lists own their places, one object each.
  PlaceOutput() : ovnCPlaceOutput<ovnBCPlace>(false, true) {}
  PlaceOutput(bool isArray, bool autoDelete) : ovnCPlaceOutput<ovnBCPlace>(isArray, autoDelete) {}
};

typedef ovnCPlaceOutput<char> ovnCTextOutput;

// Hands a new place to the caller's list, or drops it when the caller asked
// for the count only (no list).
inline void ovnAddOrDrop(PlaceOutput* list, ovnBCPlace* place) {
  if (list != nullptr)
    list->Add(place);
  else
    delete place;
}
