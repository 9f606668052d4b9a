// The user store's layout file; see userdata/userlayoutfile.h.
#include "userdata/userlayoutfile.h"

#include <ce/files.h>

#include "ovndblayout.h"
#include "ovnstream.h"
#include "userdata/userlayout.h"

namespace {

// Appends everything written.
class GrowingStream : public ovnCSeqStream {
 public:
  // Keeps a reference, not a copy, so the vector must outlive the stream.
  explicit GrowingStream(std::vector<uint8_t>& out) : m_out(out) {}
  // Adds at the end whatever was written before. It reports the full size as written and returns
  // 0, so a short write cannot occur; a size of 0 adds nothing, and the count pointer may be null.
  int32_t Write(const void* data, uint32_t size, uint32_t* written) override {
    const auto* b = static_cast<const uint8_t*>(data);
    m_out.insert(m_out.end(), b, b + size);
    if (written) *written = size;
    return 0;
  }
  // Reports zero bytes with a success status, since this stream serves saving alone.
  int32_t Read(void*, uint32_t, uint32_t* read) override {
    if (read) *read = 0;
    return 0;
  }

 private:
  std::vector<uint8_t>& m_out;
};

// The layout model of the description. The system tables go in first so
// that links from the Root table resolve; a reader skips them again.
bool Build(ovnCDbLayout* layout) {
  const userlayout::LayoutDesc& desc = userlayout::UserLayout();
  layout->SetName(desc.name.c_str());
  layout->AddSystemTables();
  for (const userlayout::TableDesc& t : desc.tables) {
    ovnCUDSObjectPtr<ovnCDbTableLayout> table(
        new ovnCDbTableLayout(layout, t.id, t.name.c_str(), 0));
    for (const userlayout::FieldDesc& f : t.fields)
      table->AddFieldLayout(new ovnCDbFieldLayout(f.name.c_str(), f.ordinal, f.type, 0));
    for (const userlayout::IndexDesc& i : t.indexes) {
      ovnCUDSObjectPtr<ovnCDbIndexLayout> index(
          new ovnCDbIndexLayout(i.name.c_str(), i.flags, i.id));
      for (uint16_t key : i.keys) index->AddKey(key);
      table->AddIndexLayout(index.get(), nullptr);
    }
    layout->RegisterTable(table.get());
  }
  // Links take a second pass because a link names two tables and an index of the holder. With
  // every table registered first, a link may refer to a table that stands later in the
  // description.
  for (const userlayout::LinkDesc& l : desc.links) {
    ovnCUDSObjectPtr<ovnCDbTableLayout> owner, holder;
    ovnCUDSObjectPtr<ovnCDbIndexLayout> index;
    // The index is looked up on the holder, while the link itself is added to the owner below. One
    // unresolved end fails the whole build.
    if (!layout->GetTable(l.owner, owner.Receive()) ||
        !layout->GetTable(l.holder, holder.Receive()) ||
        !holder->GetIndex(l.holderIndex, index.Receive()))
      return false;
    if (!owner->AddRef(nullptr, index.get(), l.id, l.name.c_str(), l.second.c_str(), l.flags,
                       nullptr))
      return false;
  }
  return true;
}

}  // namespace

// Empties the caller's buffer first, so old content never mixes with the new layout. Save runs
// only after a complete Build; if Build fails, the buffer stays empty.
bool SaveUserLayout(std::vector<uint8_t>& bytes) {
  bytes.clear();
  ovnCUDSObjectPtr<ovnCDbLayout> layout(new ovnCDbLayout());
  GrowingStream stream(bytes);
  const bool saved = Build(layout.get()) && layout->Save(stream);
  layout->Clear();  // breaks the owner cycles between tables and layout
  return saved;
}

// True means that the file is there, whether found or just made; the optional flag tells the two
// apart.
bool WriteMissingUserLayout(const std::u16string& catalog, const std::u16string& schema,
                            bool* written) {
  if (written) *written = false;
  if (catalog.empty() || schema.empty()) return false;
  std::u16string folder = catalog;
  while (!folder.empty() && folder.back() == u'\\') folder.pop_back();
  // Trailing backslashes are gone by now, so "\HDD\USER\" and "\HDD\USER" give the same path with
  // one separator.
  const std::u16string path = folder + u"\\" + schema;
  // An existing file is left untouched whatever it holds.
  if (GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES) return true;
  // Each missing folder of the catalog, outermost first.
  for (size_t at = folder.find(u'\\', 1);; at = folder.find(u'\\', at + 1)) {
    // For "\HDD\USER" the first cut is at 4, giving "\HDD"; the next search finds nothing, and
    // substr with npos gives the whole folder. The search starts at 1 to pass over the leading
    // backslash.
    const std::u16string part = folder.substr(0, at);
    // The result is ignored because the call also fails for a folder that already exists; a folder
    // that really could not be made shows up when the file is written.
    if (!part.empty()) CreateDirectoryW(part.c_str(), nullptr);
    if (at == std::u16string::npos) break;
  }
  std::vector<uint8_t> bytes;
  // The layout is complete in memory before the disk is touched, so a failed build leaves no file.
  if (!SaveUserLayout(bytes)) return false;
  if (!ce::write_file_atomic(path.c_str(), bytes.data(), bytes.size())) return false;
  if (written) *written = true;
  return true;
}
