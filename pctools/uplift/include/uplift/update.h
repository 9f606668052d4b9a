// The update package ("ovnFWUpd.xml" in the program folder) turned into
// update items, and the update that validates, executes and commits or
// rolls them back, alone or grouped in transactions. Failures are standard
// exceptions with fixed 8-bit messages; a free-space shortage is an
// std::overflow_error.
#pragma once

#include <ce/msxml.h>

#include <cstdint>
#include <deque>
#include <memory>
#include <string>

#include "uplift/fwrapi.h"

namespace uplift {

// A counted reference to an item.
template <class T>
class Ref {
 public:
  Ref() = default;
  explicit Ref(T* p) : p_(p) {
    if (p_) p_->AddRef();
  }
  Ref(const Ref& o) : Ref(o.p_) {}
  Ref& operator=(Ref o) {
    std::swap(p_, o.p_);
    return *this;
  }
  ~Ref() {
    if (p_) p_->Release();
  }
  T* operator->() const { return p_; }
  T* get() const { return p_; }

 private:
  T* p_ = nullptr;
};

class ovnCFWUpdateItem;
using ItemQueue = std::deque<Ref<ovnCFWUpdateItem>>;

// Free space the items share during validation, in the device's own 64-bit
// figures: a unit with more than 4 GB free is neither cut to the low 32
// bits (a near-full unit) nor capped (a log naming 4294967295 bytes).
struct FreeSpace {
  uint64_t objectStore = 0;
  uint64_t hdd = 0;
  uint64_t totalBytes = 0;
};
uint32_t Saturated(uint64_t bytes);

class ovnCFWUpdateItem : public ovnBCRefCount {
 public:
  ovnCFWUpdateItem(ovnCFWRAPI* rapi, ovnCFWUpdateItem* owner) : m_rapi(rapi), m_pOwner(owner) {}
  virtual void Parse(ce::XmlNode* element) { m_pNode = element; }
  ce::XmlNode* GetNode() const { return m_pNode; }
  ovnCFWUpdateItem* GetOwner() const { return m_pOwner; }
  virtual void Validate(FreeSpace& space) = 0;
  // Only a transaction sets *transaction (to 1).
  virtual void Execute(int* transaction) = 0;
  virtual void Commit() = 0;
  virtual void Rollback() = 0;

 protected:
  ovnCFWRAPI* m_rapi;
  ovnCFWUpdateItem* m_pOwner;
  ce::XmlNode* m_pNode = nullptr;
};

// Items that name one file.
class ovnBCFWFile : public ovnCFWUpdateItem {
 public:
  using ovnCFWUpdateItem::ovnCFWUpdateItem;
  void Parse(ce::XmlNode* element) override;
  virtual void ReadAttributes(ce::XmlNode* element) = 0;
  const std::u16string& Path() const { return m_bstrPath; }

 protected:
  std::u16string m_bstrPath;
  uint64_t m_dwSize = 0;
};

class ovnCFWCopyFile : public ovnBCFWFile {
 public:
  using ovnBCFWFile::ovnBCFWFile;
  void ReadAttributes(ce::XmlNode* element) override;
  void Validate(FreeSpace& space) override;
  void Execute(int* transaction) override;
  void Commit() override {}
  void Rollback() override;
  const std::u16string& Target() const { return m_bstrTarget; }

 protected:
  void ReadPaths(ce::XmlNode* element);
  // Checks size against hddFree + existing and counts it.
  void CheckAndCount(FreeSpace& space, bool objectStoreToo);
  std::u16string m_bstrTarget;
};

class ovnCFWUpdateFile : public ovnCFWCopyFile {
 public:
  using ovnCFWCopyFile::ovnCFWCopyFile;
  void Validate(FreeSpace& space) override;
  void Execute(int* transaction) override;
  void Commit() override;
  void Rollback() override;

 protected:
  std::u16string m_bstrTemp;
};

class ovnCFWOSUpdate : public ovnCFWUpdateFile {
 public:
  using ovnCFWUpdateFile::ovnCFWUpdateFile;
  // `file` and `source-path` only: the image goes to a temporary file.
  void ReadAttributes(ce::XmlNode* element) override;
  void Validate(FreeSpace& space) override;
  void Commit() override;
};

class ovnCFWReplaceFile : public ovnCFWCopyFile {
 public:
  using ovnCFWCopyFile::ovnCFWCopyFile;
  void ReadAttributes(ce::XmlNode* element) override;
  void Validate(FreeSpace& space) override;
  void Execute(int* transaction) override;
};

class ovnCFWDeleteFile : public ovnBCFWFile {
 public:
  using ovnBCFWFile::ovnBCFWFile;
  void ReadAttributes(ce::XmlNode* element) override;
  void Validate(FreeSpace& space) override;
  void Execute(int* transaction) override;
  void Commit() override {}
  void Rollback() override {}
};

class ovnCFWRemoveFileToRB : public ovnCFWDeleteFile {
 public:
  using ovnCFWDeleteFile::ovnCFWDeleteFile;
  void Validate(FreeSpace& space) override;
  void Execute(int* transaction) override;
  void Commit() override;
  void Rollback() override;

 private:
  std::u16string m_bstrRecycle;
};

class ovnCFWUpdateDirectory : public ovnCFWUpdateItem {
 public:
  using ovnCFWUpdateItem::ovnCFWUpdateItem;
  void Parse(ce::XmlNode* element) override;
  void Validate(FreeSpace& space) override;
  // Stages the copy beside the device folder, then switches the two.
  void Execute(int* transaction) override;
  void Commit() override {}
  // An unfinished copy goes; the device folder stays whole.
  void Rollback() override;

 private:
  std::u16string m_bstrSource;
  uint64_t m_qwTotal = 0;
  std::u16string m_bstrTarget;
};

// An ini file edited in a PC working copy and copied back.
class ovnCFWIniFile : public ovnBCFWFile {
 public:
  using ovnBCFWFile::ovnBCFWFile;
  ~ovnCFWIniFile() override;
  void Parse(ce::XmlNode* element) override;
  void ReadAttributes(ce::XmlNode* element) override;
  void Validate(FreeSpace&) override {}
  void Execute(int* transaction) override;
  void Commit() override {}
  void Rollback() override;
  const std::u16string& WorkingCopy() const { return m_bstrWorking; }

 protected:
  // Where the edited copy goes: the device file itself here.
  virtual void Upload();
  void DeleteWorkingCopy();
  std::u16string m_bstrWorking;
  ItemQueue m_items;
};

class ovnCFWIniFileS : public ovnCFWIniFile {
 public:
  using ovnCFWIniFile::ovnCFWIniFile;
  void Commit() override;
  void Rollback() override;

 private:
  void Upload() override;
  std::u16string m_bstrTemp;
};

class ovnCFWIniDelete : public ovnCFWUpdateItem {
 public:
  using ovnCFWUpdateItem::ovnCFWUpdateItem;
  void Validate(FreeSpace&) override {}
  void Execute(int* transaction) override;
  void Commit() override {}
  void Rollback() override {}
};

class ovnCFWIniAdd : public ovnCFWUpdateItem {
 public:
  using ovnCFWUpdateItem::ovnCFWUpdateItem;
  void Validate(FreeSpace&) override {}
  void Execute(int* transaction) override;
  void Commit() override {}
  void Rollback() override {}
};

// Items executed together and committed or rolled back together.
class ovnCFWUpdateTransaction : public ovnCFWUpdateItem {
 public:
  using ovnCFWUpdateItem::ovnCFWUpdateItem;
  ~ovnCFWUpdateTransaction() override;
  void Parse(ce::XmlNode* element) override;
  void Validate(FreeSpace& space) override;
  void Execute(int* transaction) override;
  void Commit() override;
  void Rollback() override;
  ItemQueue& Items() { return m_items; }

 private:
  ItemQueue m_items;
};

// The whole update of one run.
class ovnCFWUpdate : public ovnCFWUpdateItem {
 public:
  explicit ovnCFWUpdate(ovnCFWRAPI* rapi) : ovnCFWUpdateItem(rapi, nullptr) {}
  ~ovnCFWUpdate() override;
  // Loads the program folder's "ovnFWUpd.xml" and parses it.
  void ParsePackage();
  void ParseDocument(std::unique_ptr<ce::XmlDocument> document);
  void Parse(ce::XmlNode* document) override;
  void Validate(FreeSpace& space) override;
  void Execute(int* transaction) override;
  void Commit() override;
  void Rollback() override;
  ItemQueue& Items() { return m_items; }
  ovnCFWRAPI* Device() const { return m_rapi; }
  // The package's document node once parsed, else null.
  ce::XmlNode* DocumentNode() const { return m_document ? m_document->Document() : nullptr; }

  static constexpr const char16_t* kUnitDescription = u"\\HDD\\APP\\Unit.xml";

 private:
  void EmptyQueue();
  ItemQueue m_items;
  std::unique_ptr<ce::XmlDocument> m_document;
};

// Reads one element: the root (model check, handler upload, then its items
// kind by kind) or an item of that kind, appended to `queue` with `owner`.
void ParseUpdateElement(ce::XmlNode* element, ovnCFWUpdateItem* owner, ItemQueue& queue,
                        const std::u16string& kind);
void CheckTargetModel(ovnCFWUpdate* update, ce::XmlNode* root);
void UploadDeviceHandler(ovnCFWUpdate* update, ce::XmlNode* root);

// The package's GPS chip firmware, flashed when the chip's version is older;
// true when it was. A failure is logged and the run goes on.
bool UpdateGpsChip(ovnCFWRAPI* rapi, ce::XmlNode* document);

// CRC-64/WE of a PC file, read in 10 240-byte blocks.
uint64_t FileCrc64(const std::u16string& pcPath);
uint64_t Crc64(uint64_t crc, const BYTE* bytes, size_t size);
inline constexpr uint64_t kCrc64Init = ~uint64_t{0};

// A new empty PC temporary file with the prefix "FW".
std::u16string MakePcTempFile();

// The PC path when it lies inside the package's folder (after "." and ".."
// are taken out, letters compared without case); else throws "Source
// outside the package folder (...)".
std::u16string InPackage(const std::u16string& path);

// Brings a device folder that a cut-off update left half switched (see
// ovnCFWUpdateDirectory) back to one whole folder.
void RecoverDeviceFolder(ovnCFWRAPI* rapi, const std::u16string& target);
// The same for one file replaced by a copy item.
void RecoverDeviceFile(ovnCFWRAPI* rapi, const std::u16string& target);

}  // namespace uplift
