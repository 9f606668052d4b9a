// Helpers of the object store's tests around the shared layout writer:
// hold, load and save layouts through the library's own layout model.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include <uds/test/layoutwriter.h>

#include "ovndblayout.h"

namespace lw {

// Holds one layout and clears it at the end, which breaks the owner cycles.
struct Held {
  ovnCUDSObjectPtr<ovnCDbLayout> p{new ovnCDbLayout()};
  ~Held() {
    if (p) p->Clear();
  }
  ovnCDbLayout* operator->() const { return p.get(); }
  operator ovnCDbLayout*() const { return p.get(); }
};

inline bool Load(ovnCDbLayout* layout, std::vector<uint8_t> bytes) {
  ovnCStreamOnBuffer stream(bytes.data(), static_cast<uint32_t>(bytes.size()));
  return layout->Load(stream);
}

// Appends everything written.
class Sink : public ovnCSeqStream {
 public:
  std::vector<uint8_t> data;
  int32_t Write(const void* p, uint32_t size, uint32_t* written) override {
    auto* b = static_cast<const uint8_t*>(p);
    data.insert(data.end(), b, b + size);
    if (written) *written = size;
    return 0;
  }
  int32_t Read(void*, uint32_t, uint32_t* read) override {
    if (read) *read = 0;
    return 0;
  }
};

inline std::vector<uint8_t> Save(const ovnCDbLayout* layout) {
  Sink sink;
  EXPECT_TRUE(layout->Save(sink));
  return sink.data;
}

inline std::u16string Text(const ovnstring_t& s) {
  return s.c_str() ? std::u16string(s.c_str()) : std::u16string();
}

inline ovnCUDSObjectPtr<ovnCDbTableLayout> TableOf(const ovnCDbLayout* layout, int32_t id) {
  ovnCUDSObjectPtr<ovnCDbTableLayout> t;
  layout->GetTable(id, t.Receive());
  return t;
}
inline ovnCUDSObjectPtr<ovnCDbFieldLayout> FieldOf(const ovnCDbTableLayout* t, uint16_t ordinal) {
  ovnCUDSObjectPtr<ovnCDbFieldLayout> f;
  if (t) t->GetField(ordinal, f.Receive());
  return f;
}
inline ovnCUDSObjectPtr<ovnCDbIndexLayout> IndexOf(const ovnCDbTableLayout* t, int32_t id) {
  ovnCUDSObjectPtr<ovnCDbIndexLayout> i;
  if (t) t->GetIndex(id, i.Receive());
  return i;
}
inline ovnCUDSObjectPtr<ovnCDbRefLayout> RefOf(const ovnCDbLayout* layout, int32_t id) {
  ovnCUDSObjectPtr<ovnCDbRefLayout> r;
  layout->GetRef(id, r.Receive());
  return r;
}

}  // namespace lw
