// Small helpers the layer's operation files share.
#pragma once

#include <ce/wstr.h>

#include <string>

#include "userdata/udstables.h"

namespace uds_detail {

// A refused Set of a typed field.
inline void SetOrThrow(bool accepted) {
  if (!accepted) throw ovnCUDSException(UDS_E_NOFIELDORDINAL);
}

inline ovnCStdVariant TextVariant(const char16_t* text) {
  ovnCStdVariant v;
  v.VariantSetString(text != nullptr ? text : u"", true);
  return v;
}

// The field's text, empty when it holds none.
template <class F>
std::u16string TextOf(F field) {
  if (field.IsNull()) return {};
  const ovnstring_t& text = field.Get();
  return text.c_str() != nullptr ? std::u16string(text.c_str()) : std::u16string();
}

// Copies a field's value when it holds one.
template <class F>
void CopyField(F from, F to) {
  if (!from.IsNull()) SetOrThrow(to.Set(from.Get()));
}

// A first step of the set finds a row.
template <class S>
bool HasAny(S set) {
  return set.Next();
}

}  // namespace uds_detail

namespace uds_detail {

// The list screens' name search: the text, upper-cased, begins with the
// prefix (which the screen upper-cases).
inline bool UpperStartsWith(const std::u16string& text, const std::u16string& prefix) {
  if (text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i)
    if (ce_towupper(text[i]) != prefix[i]) return false;
  return true;
}

}  // namespace uds_detail
