// Marshalling of storage-call arguments into one request block of items,
// and the readers of reply items. The block is a wire format shared with
// the device's session handlers.
//
// Item encoding (little-endian, every item starts at a multiple of 4):
//   fixed-size   u32 L (count x element size), L bytes, padding to 4
//   null         u32 0
//   text         u32 L = 2 x (chars + 1), UTF-16 with terminator, padding
//   CEPROPVAL[n] u32 n, n 16-byte wire entries (ce/cedb_wire.h); texts and
//                byte blocks follow all fixed parts, each padded to 4, and
//                the entry holds their offset from the block start
//   CEPROPSPEC[n] u32 n, n 20-byte wire entries; names follow back to back
// Handles travel as 32-bit values (ce::h32).
#pragma once

#include <ce/cedb.h>
#include <ce/cedb_wire.h>
#include <windows.h>

#include <memory>
#include <vector>

class ovnBCRUdaArgument {
 public:
  ovnBCRUdaArgument(const void* data, DWORD count) : m_pData(data), m_dwCount(count) {}
  virtual ~ovnBCRUdaArgument() = default;
  virtual bool WriteFixedPart(BYTE*& position, DWORD& left) = 0;
  virtual DWORD GetSize() const = 0;
  virtual bool WriteVariablePart(BYTE* block, BYTE*& position, DWORD& left) = 0;

 protected:
  const void* m_pData;
  BYTE* m_pCopied = nullptr;  // where an array's entries lie in the block
  DWORD m_dwCount;
};

namespace linkwire::uda {
// Device size and little-endian writer of one element of a fixed-size type.
template <class T>
struct Element;
}  // namespace linkwire::uda

template <class T>
class ovnTBRUdaArgument : public ovnBCRUdaArgument {
 public:
  using ovnBCRUdaArgument::ovnBCRUdaArgument;
  bool WriteFixedPart(BYTE*& position, DWORD& left) override;
  DWORD GetSize() const override;
};

template <class T>
class ovnTRUdaArgument : public ovnTBRUdaArgument<T> {
 public:
  using ovnTBRUdaArgument<T>::ovnTBRUdaArgument;
  bool WriteVariablePart(BYTE*, BYTE*&, DWORD&) override { return true; }
};

template <>
class ovnTRUdaArgument<const WCHAR*> : public ovnBCRUdaArgument {
 public:
  explicit ovnTRUdaArgument(const WCHAR* text) : ovnBCRUdaArgument(text, 1) {}
  bool WriteFixedPart(BYTE*& position, DWORD& left) override;
  DWORD GetSize() const override;
  bool WriteVariablePart(BYTE*, BYTE*&, DWORD&) override { return true; }
};

template <>
class ovnTRUdaArgument<CEPROPVAL> : public ovnBCRUdaArgument {
 public:
  ovnTRUdaArgument(const CEPROPVAL* values, DWORD count) : ovnBCRUdaArgument(values, count) {}
  bool WriteFixedPart(BYTE*& position, DWORD& left) override;
  DWORD GetSize() const override;
  bool WriteVariablePart(BYTE* block, BYTE*& position, DWORD& left) override;
};

template <>
class ovnTRUdaArgument<CEPROPSPEC> : public ovnBCRUdaArgument {
 public:
  ovnTRUdaArgument(const CEPROPSPEC* specs, DWORD count) : ovnBCRUdaArgument(specs, count) {}
  bool WriteFixedPart(BYTE*& position, DWORD& left) override;
  DWORD GetSize() const override;
  bool WriteVariablePart(BYTE* block, BYTE*& position, DWORD& left) override;
};

class ovnTRUdaArgumentNull : public ovnBCRUdaArgument {
 public:
  ovnTRUdaArgumentNull() : ovnBCRUdaArgument(nullptr, 0) {}
  bool WriteFixedPart(BYTE*& position, DWORD& left) override;
  DWORD GetSize() const override { return 4; }
  bool WriteVariablePart(BYTE*, BYTE*&, DWORD&) override { return true; }
};

// An ordered list of arguments pointing into the caller's data, which is
// copied only when the block is written.
class ovnCRUdaArgumentList {
 public:
  bool AddNull();
  bool AddText(const WCHAR* text);
  bool AddBytes(const BYTE* data, DWORD count);
  bool AddU32(const DWORD* value);
  bool AddI32(const LONG* value, DWORD count = 1);
  bool AddU16(const WORD* value);
  bool AddU32Array(const DWORD* values, DWORD count);
  bool AddHandle(const HANDLE* handle);
  bool AddGuid(const CEGUID* guid);
  bool AddVolumeOptions(const CEVOLUMEOPTIONS* options);
  bool AddOidInfo(const CEOIDINFOEX* info);
  bool AddDbInfo(const CEDBASEINFOEX* info);
  bool AddSortOrder(const SORTORDERSPECEX* sort);
  bool AddDbInformation(const BY_HANDLE_DB_INFORMATION* info);
  bool AddPropVals(const CEPROPVAL* values, DWORD count);
  bool AddPropSpecs(const CEPROPSPEC* specs, DWORD count);

  DWORD GetTotalSize() const;
  // A new block (release with delete[]) and its size; null when it cannot
  // be allocated.
  BYTE* WriteBlock(DWORD& size) const;
  size_t GetCount() const { return m_Arguments.size(); }

 private:
  bool Add(ovnBCRUdaArgument* a);
  std::vector<std::unique_ptr<ovnBCRUdaArgument>> m_Arguments;
};

// Readers of reply items. Every length and count is checked against the
// reply's size; a reader that would pass the end fails (false) and leaves
// the position unchanged.
namespace linkwire::uda {

// The next item: its bytes (null for a null item) and length.
bool NextItem(const BYTE* reply, DWORD size, DWORD& position, const BYTE*& data, DWORD& length);
// A property value array: entries decoded with their texts and blocks
// pointing into the reply (which must stay alive and 2-byte aligned).
bool ReadPropVals(const BYTE* reply, DWORD size, DWORD& position, std::vector<CEPROPVAL>& out);
bool ReadPropSpecs(const BYTE* reply, DWORD size, DWORD& position, std::vector<CEPROPSPEC>& out);

}  // namespace linkwire::uda
