// Reference-counted list of field values: index points, key values and
// foreign-key values. The list owns copies of what it is given.
#pragma once

#include <cstdint>
#include <vector>

#include "ovnenum.h"
#include "ovnvariant.h"

typedef ovnCUDSEnum<ovnCStdVariant, std::vector<ovnCStdVariant>> ovnCVariantEnum;

class ovnCDbVariantList : public ovnCUDSObject {
 public:
  static ovnCDbVariantList* Create() { return new ovnCDbVariantList(); }
  void Add(const ovnCStdVariant& value) { m_values.push_back(value); }
  // Index outside 0 .. count-1: false, nothing changed.
  bool GetAt(int32_t index, ovnCStdVariant& out) const;
  // The element's address, valid until the list next changes.
  bool GetAt(int32_t index, ovnCStdVariant** out);
  bool SetAt(int32_t index, const ovnCStdVariant& value);
  int32_t GetCount() const { return static_cast<int32_t>(m_values.size()); }
  void Clear() { m_values.clear(); }
  bool GetEnum(ovnCVariantEnum** out) const;
  // The list's own array, contiguous CEPROPVAL-sized values.
  void GetContainerPtr(std::vector<ovnCStdVariant>** out) {
    if (out) *out = &m_values;
  }

 private:
  std::vector<ovnCStdVariant> m_values;
};
