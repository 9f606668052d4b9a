// The name comparer of map features: a comparer object with the collation
// that name comparisons use.
#pragma once

#include "kx/names/collation.h"

// Binds the engine's default collation until told otherwise.
class kxCNameComparer {
 public:
  kxCNameComparer() : m_collation(kxCCollation::GetDefault()) {}
  virtual ~kxCNameComparer() = default;
  // A null collation keeps the current one.
  kxCNameComparer& SetCollation(const kxCCollation* collation) {
    if (collation) m_collation = *collation;
    return *this;
  }
  const kxCCollation& Collation() const { return m_collation; }

 private:
  kxCCollation m_collation;
};
