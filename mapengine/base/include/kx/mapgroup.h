// Map group: the object through which the engine's group list presents one
// map source and the map items loaded from it to the screens. Items and the
// source are reached through small interfaces; the group owns its items.
#pragma once

#include <cstdint>

// A map item, by the operation slots the group forwards to.
class kxCMapItem {
 public:
  virtual ~kxCMapItem() = default;         // 0
  virtual void Slot1() {}                  // 1: not used by the group
  virtual const char* GetName() = 0;       // 2
  virtual uint16_t GetRecordCount() = 0;   // 3
  virtual void Slot4() {}                  // 4: not used by the group
  virtual const char* GetImagePath() = 0;  // 5
  virtual int32_t GetMapKind() = 0;        // 6
  virtual void Slot7() {}                  // 7: not used by the group
  virtual void* GetValue() = 0;            // 8
  virtual const char* GetText2() = 0;      // 9
  virtual const char* GetText1() = 0;      // 10
};

// The parts of a map source that the group reads.
class kxIMapSource {
 public:
  virtual ~kxIMapSource() = default;
  virtual int32_t GetLayerCount() = 0;
  virtual int32_t GetKind() = 0;
  virtual uint16_t GetLanguageCount() = 0;
  virtual const int32_t* GetLanguages() = 0;
};

class kxCMapGroupBase {
 public:
  virtual ~kxCMapGroupBase() = default;
};

class kxCMapGroup : public kxCMapGroupBase {
 public:
  explicit kxCMapGroup(kxIMapSource* source);
  ~kxCMapGroup() override;  // deletes every item
  kxCMapGroup(const kxCMapGroup&) = delete;
  kxCMapGroup& operator=(const kxCMapGroup&) = delete;

  virtual const char* GetName();
  virtual int32_t GetTotalCount();
  virtual int32_t GetLayerCount();
  virtual int32_t GetMapKind();
  virtual kxCMapItem* FindItem(const char* name);
  virtual const char* GetText1();
  virtual int32_t Reserved7() { return 0; }
  virtual void* GetValue();
  virtual int32_t Reserved9() { return 0; }
  virtual int32_t Reserved10() { return 0; }
  virtual const char* Reserved11() { return ""; }
  virtual const char* GetText2();
  virtual int32_t Reserved13() { return 0; }
  virtual int32_t Reserved14() { return 0; }
  virtual int32_t GetSourceKind();
  virtual bool IsVisible() { return m_visible != 0; }
  virtual void SetVisible(bool v) { m_visible = v ? 1 : 0; }
  virtual kxCMapItem* First();
  virtual kxCMapItem* Next();
  virtual uint16_t GetLanguageCount();
  virtual const int32_t* GetLanguages();

  // Appends an item (the group takes it over); false when out of memory.
  bool Add(kxCMapItem* item);
  int32_t GetItemCount() const { return m_last + 1; }

 private:
  const char* m_name = nullptr;
  int32_t m_kind = 0;
  kxIMapSource* m_source;
  uint8_t m_visible = 0;
  int32_t m_position = -1;
  // Pointer list: items, last index (-1 empty), capacity, grow step 5.
  kxCMapItem** m_items = nullptr;
  int16_t m_last = -1;
  uint16_t m_capacity = 0;
  uint16_t m_grow = 5;
};
