// Program wrappers of GUI kit objects. A wrapper reaches its kit object
// through a separately allocated implementation, so that it either owns the
// kit object or borrows one that the kit or another part owns. A
// process-wide registry maps kit objects back to their wrappers, so that
// kit pointers (a message's target, a parent, a sibling) become wrappers
// again. UI thread only; the registry has no lock.
#pragma once

#include <cstdint>
#include <map>

#include "peg/pegthing.h"
#include "ui/uimessage.h"

class CUiObject;

// Kit object address -> wrapper. Lives from the first to the last
// implementation that holds a reference; the last release empties it.
// While it lives the kit tells it of every deleted object: the entry goes
// and the wrapper lets go of the object (its holder still deletes it), so
// an object made later at that address is not taken for the old one.
class UiObjectRegistry {
 public:
  static UiObjectRegistry* AddRef();
  static void Release();
  static UiObjectRegistry* Instance();  // null while nobody holds it

  // False (the first wrapper kept) when the object is registered already.
  bool Register(const PegThing* object, CUiObject* wrapper);
  CUiObject* Unregister(const PegThing* object);
  CUiObject* Lookup(const PegThing* object) const;

 private:
  static void KitObjectDeleted(const PegThing* object);
  std::map<const PegThing*, CUiObject*> m_map;
};

// The result of CUiObject::Message for a message left to the kit.
constexpr int kUiNotHandled = 2;

class CUiObject {
 public:
  virtual ~CUiObject() = default;
  virtual void OnDraw() = 0;
  virtual const PegThing* GetKitObject() const = 0;
  virtual PegThing* GetKitObject() = 0;
  virtual int Message(CUiMessage& m) = 0;
  virtual CUiObject* Self() { return this; }
  virtual const CUiObject* Self() const { return this; }
  virtual int Reserved() { return 0; }
  virtual CUiObject* FindWrapper(const PegThing*) const { return nullptr; }
  virtual CUiObject* NextSibling() const = 0;
  virtual CUiObject* PreviousSibling() const = 0;
  virtual void SetOwner(CUiObject*) {}
  virtual uint8_t GetKitType() const = 0;
  virtual void SetKitType(uint8_t type) = 0;
};

// A plain kit object, owned or borrowed; siblings through its owner.
class CUiThing : public CUiObject {
 public:
  CUiThing(const PegRect& rect, uint16_t id);
  explicit CUiThing(uint16_t id);
  explicit CUiThing(PegThing* borrowed);
  ~CUiThing() override;

  void OnDraw() override {}
  const PegThing* GetKitObject() const override { return m_thing; }
  PegThing* GetKitObject() override { return m_thing; }
  int Message(CUiMessage& m) override;
  CUiObject* NextSibling() const override;
  CUiObject* PreviousSibling() const override;
  void SetOwner(CUiObject* owner) override { m_owner = owner; }
  uint8_t GetKitType() const override { return 0; }
  void SetKitType(uint8_t) override {}

 private:
  friend class UiObjectRegistry;
  PegThing* m_thing = nullptr;
  bool m_owned = false;
  CUiObject* m_owner = nullptr;
};

class CUiWindow;

// The kit window subclass that routes messages, additions and drawing to
// its wrapper first.
class UiKitWindow : public PegWindow {
 public:
  UiKitWindow(const PegRect& rect, CUiWindow* owner);
  int Message(const PegMessage& m) override;
  void Add(PegThing* what, bool draw = true) override;
  void Draw() override;
  CUiWindow* BackPointer() const { return m_back; }
  void ClearBackPointer() { m_back = nullptr; }
  // Adds without the hook (the wrapper's own AddChild).
  void AddDirect(PegThing* what, bool draw) { PegWindow::Add(what, draw); }
  // A 16-bit colour for the background fill in place of colour slot 0's
  // palette entry (the kit's slots hold palette indices only); a
  // background bitmap still goes first.
  void SetFillColour(PegColour c) {
    m_fill = c;
    m_hasFill = true;
  }
  bool HasFillColour() const { return m_hasFill; }

 private:
  CUiWindow* m_back;
  PegColour m_fill = 0;
  bool m_hasFill = false;
};

class CUiWindow : public CUiObject {
 public:
  static constexpr uint8_t kMadeFromId = 81;

  explicit CUiWindow(uint16_t id);
  CUiWindow(const PegRect& rect, uint16_t id);
  explicit CUiWindow(PegWindow* borrowed);
  ~CUiWindow() override;

  void OnDraw() override {}
  const PegThing* GetKitObject() const override;
  PegThing* GetKitObject() override;
  int Message(CUiMessage&) override { return kUiNotHandled; }
  CUiObject* FindWrapper(const PegThing* object) const override;
  CUiObject* NextSibling() const override;
  CUiObject* PreviousSibling() const override;
  void SetOwner(CUiObject* owner) override;
  uint8_t GetKitType() const override;
  void SetKitType(uint8_t type) override;

  uint16_t GetId() const;
  void SetStyle(uint32_t style);
  uint32_t GetStyle() const;
  uint8_t MadeFromIdType() const;

  void AddChild(CUiObject* child);
  // AddChild of a wrapper made for the kit, which this one then deletes.
  void AddAdopted(CUiObject* child);
  // Has the kit destroy the wrapper's window (removed from its parent now;
  // the window itself deleted when the kit handles message 3), unregisters
  // it and deletes the wrapper (also one whose window the kit deleted
  // already).
  static void Destroy(CUiObject* wrapper);
  void Detach(CUiObject* child);
  int RunModal();
  void UpdateLayout();
  void Invalidate();
  void Invalidate(const PegRect& r);
  void Broadcast(CUiMessage& m);
  bool PostMessage(CUiMessage& m);
  void SetColor(uint8_t index, uint8_t value);
  void SetBackground(uint16_t bitmap, bool tiled);
  // The background filled with a 16-bit colour rather than a palette index.
  void SetFillColour(uint16_t colour);
  CUiObject* Parent() const;
  CUiObject* FirstChild() const;

 private:
  friend class UiObjectRegistry;
  struct Impl;
  PegWindow* Window() const;
  Impl* m_impl = nullptr;
};

// Builds a wrapper message from a kit message, as the hooks hand it on.
void UiCopyMessage(const PegMessage& from, CUiMessage* to);
