// Place-name index file reader and trie walker; see geocoding/nltfile.h.
#include "geocoding/nltfile.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>

#include "ce/bytes.h"
#include "kx/fileservice.h"

namespace {

// Reads place-name index files and tells which characters can follow a typed text. ovnCNLTFile
// opens and checks the files, selects a root by type and key and turns a node's bitmap into
// character flags. ovnCNLTTrie walks the nodes on disk, holding just the current one, and reuses
// it when the text grows or shrinks by one character. A change of type or key must reset the trie,
// since its remembered text and node belong to one root.
const char kAlphabet[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ !\"#$%&'()*+,-./:<=>?@[\\]^";

bool IsNull(const kxFileHandle_t& h) { return h.kind == 0; }

// Size by seeking to the end; -1 when the file cannot be measured.
int32_t FileSize(const kxFileHooks_t& hooks, const kxFileHandle_t& h) {
  const int32_t size = hooks.Seek(h.handle, h.kind, 0, 2);
  // Puts the file back at its start after measuring.
  hooks.Seek(h.handle, h.kind, 0, 0);
  return size;
}

bool ReadAt(const kxFileHooks_t* hooks, const kxFileHandle_t& h, int32_t offset, void* out,
            uint32_t size) {
  if (hooks->Seek(h.handle, h.kind, offset, 0) == -1) return false;
  // A short read counts as a failure, so callers can use the whole buffer on true.
  return hooks->Read(h.handle, h.kind, out, size) == static_cast<int32_t>(size);
}

}  // namespace

// Ranks the 62 characters by byte value and stores each rank as a byte number and a one-bit mask.
// 'C' has rank 34, stored as 4 and 1 << 2. The sort leaves the terminator out.
ovnNLTAlphabet::ovnNLTAlphabet() {
  std::memcpy(m_szSorted, kAlphabet, sizeof m_szSorted);
  std::sort(m_szSorted, m_szSorted + 62);
  std::memset(m_Position, 0, sizeof m_Position);
  for (int32_t k = 0; k < 62; ++k) {
    uint8_t* p = m_Position[static_cast<uint8_t>(m_szSorted[k])];
    p[0] = static_cast<uint8_t>(k / 8);
    p[1] = static_cast<uint8_t>(1u << (k % 8));
  }
}

int32_t ovnNLTAlphabet::Rank(uint8_t ch) const {
  const uint8_t* p = m_Position[ch];
  // The mask of a ranked character is never zero, so zero marks characters outside the alphabet,
  // lower-case letters among them. The byte number cannot serve for this, because it is 0 for the
  // first eight ranks too.
  if (p[1] == 0) return -1;
  return p[0] * 8 + std::countr_zero(static_cast<unsigned>(p[1]));
}

ovnCNLTTrie::ovnCNLTTrie() { std::fill(m_Children, m_Children + 256, -1); }

ovnCNLTTrie::~ovnCNLTTrie() { std::free(m_pRoots); }

// Keeps the hooks by pointer, so they must outlive the trie's use. With a count of 0 it returns
// false, yet the file is bound and nodes can be read from a root offset.
bool ovnCNLTTrie::Bind(kxFileHandle_t handle, const kxFileHooks_t* hooks, uint16_t count,
                       int32_t fileSize) {
  m_Handle = handle;
  m_pHooks = hooks;
  m_nFileSize = fileSize;
  // A root table that runs past the end of the file is not believed.
  if (static_cast<int64_t>(count) * OVN_NLT_ROOT_SIZE + OVN_NLT_HEADER_SIZE > fileSize) count = 0;
  m_nRootCount = count;
  std::free(m_pRoots);
  m_pRoots = nullptr;
  if (count != 0) m_pRoots = static_cast<uint8_t*>(std::calloc(count, OVN_NLT_ROOT_SIZE));
  return m_pRoots != nullptr;
}

void ovnCNLTTrie::Reset(int32_t type, int32_t key) {
  m_nType = type;
  m_nKey = key;
  if (m_pHooks != nullptr && !IsNull(m_Handle)) {
    m_pHooks->Seek(m_Handle.handle, m_Handle.kind, 0, 0);
    m_pHooks->Seek(m_Handle.handle, m_Handle.kind, OVN_NLT_HEADER_SIZE, 0);
  }
  // Offset 0 stands for no node read yet and makes the next non-empty Walk start from the root.
  m_nNodeOffset = 0;
  m_szText[0] = 0;
  m_nDepth = 0;
  m_Node = ovnNLTNode_t();
  std::fill(m_Children, m_Children + 256, -1);
}

// A node is a 4-byte parent offset, a name count byte and an 8-byte bitmap, followed by one 4-byte
// offset per child. OVN_NLT_NO_CHILDREN still means a good read, and callers turn it into OK.
int32_t ovnCNLTTrie::ReadNodeAt(int32_t offset) {
  if (m_pHooks == nullptr || IsNull(m_Handle)) return OVN_NLT_SEEK_FAILED;
  if (offset < 0 || static_cast<int64_t>(offset) + OVN_NLT_NODE_SIZE > m_nFileSize)
    return OVN_NLT_SEEK_FAILED;
  uint8_t raw[OVN_NLT_NODE_SIZE];
  if (m_pHooks->Seek(m_Handle.handle, m_Handle.kind, offset, 0) == -1) return OVN_NLT_SEEK_FAILED;
  if (m_pHooks->Read(m_Handle.handle, m_Handle.kind, raw, sizeof raw) != OVN_NLT_NODE_SIZE)
    return OVN_NLT_SHORT_READ;
  ovnNLTNode_t node;
  node.parent = static_cast<int32_t>(ce::get_le32(raw));
  node.nameCount = raw[4];
  node.bitmap = ce::get_le64(raw + 5);
  // The top bit is masked off, so there are at most 63 children and their 252 bytes fit the buffer
  // below.
  const int32_t count = std::popcount(node.bitmap & ((uint64_t{1} << 63) - 1));
  int32_t children[256];
  std::fill(children, children + 256, -1);
  if (count != 0) {
    // The child offsets must lie inside the file as well.
    if (static_cast<int64_t>(offset) + OVN_NLT_NODE_SIZE + 4 * count > m_nFileSize)
      return OVN_NLT_SHORT_READ;
    uint8_t offsets[4 * 64];
    if (m_pHooks->Read(m_Handle.handle, m_Handle.kind, offsets, 4 * count) != 4 * count)
      return OVN_NLT_SHORT_READ;
    for (int32_t i = 0; i < count; ++i)
      children[i] = static_cast<int32_t>(ce::get_le32(offsets + 4 * i));
  }
  // The state changes only once everything has been read, so a failed read leaves the walker on
  // its previous node.
  m_Node = node;
  m_nNodeOffset = offset;
  std::copy(children, children + 256, m_Children);
  return count == 0 ? OVN_NLT_NO_CHILDREN : OVN_NLT_OK;
}

int32_t ovnCNLTTrie::GoToRoot() {
  m_nDepth = 0;
  // Type 4 has its root offset supplied from outside; the other types look theirs up in the root
  // table by type and key.
  if (m_nType == 4) {
    const int32_t rc = ReadNodeAt(m_nRootOffset);
    return rc == OVN_NLT_NO_CHILDREN ? OVN_NLT_OK : rc;
  }
  const int32_t type = m_nType, key = m_nKey;
  Reset(type, key);
  if (m_nRootCount == 0 || m_pRoots == nullptr) return OVN_NLT_NO_ROOT;
  const uint32_t size = uint32_t{m_nRootCount} * OVN_NLT_ROOT_SIZE;
  if (!ReadAt(m_pHooks, m_Handle, OVN_NLT_HEADER_SIZE, m_pRoots, size)) return OVN_NLT_NO_ROOT;
  for (uint16_t i = 0; i < m_nRootCount; ++i) {
    const uint8_t* e = m_pRoots + i * OVN_NLT_ROOT_SIZE;
    const int8_t entryType = static_cast<int8_t>(e[16]);
    // This byte ends the table before the stored count is reached.
    if (e[16] == 0xFF) break;
    if (entryType != m_nType || static_cast<int32_t>(ce::get_le32(e + 20)) != m_nKey) continue;
    if (ce::get_le32(e + 24) == 0) return OVN_NLT_NO_ROOT;
    const int32_t rc = ReadNodeAt(static_cast<int32_t>(ce::get_le32(e + 28)));
    return rc == OVN_NLT_NO_CHILDREN ? OVN_NLT_OK : rc;
  }
  return OVN_NLT_NO_ROOT;
}

int32_t ovnCNLTTrie::StepInto(uint8_t ch) {
  const int32_t k = m_Alphabet.Rank(ch);
  if (k < 0 || (m_Node.bitmap & (uint64_t{1} << k)) == 0) return OVN_NLT_NO_CHILD;
  // Children are stored in rank order without gaps, so the number of set bits below the character
  // is its index. With bits 32, 34 and 40 set, 'C' of rank 34 has one bit below it and uses the
  // second child.
  const int32_t r = std::popcount(m_Node.bitmap & ((uint64_t{1} << k) - 1));
  const int32_t child = m_Children[r];
  if (child == -1) return OVN_NLT_NO_CHILDREN;
  const int32_t rc = ReadNodeAt(child);
  // The depth counts characters really matched, so it must move only when the node was read.
  if (rc == OVN_NLT_OK || rc == OVN_NLT_NO_CHILDREN) ++m_nDepth;
  return rc == OVN_NLT_NO_CHILDREN ? OVN_NLT_OK : rc;
}

int32_t ovnCNLTTrie::StepBack() {
  if (m_Node.parent == -1) return OVN_NLT_AT_ROOT;
  const int32_t rc = ReadNodeAt(m_Node.parent);
  if (rc == OVN_NLT_OK || rc == OVN_NLT_NO_CHILDREN) --m_nDepth;
  return rc == OVN_NLT_NO_CHILDREN ? OVN_NLT_OK : rc;
}

// Stops at the first failing character, leaving the depth at the number matched before it.
int32_t ovnCNLTTrie::Restart(const char* text, int32_t length) {
  int32_t rc = GoToRoot();
  for (int32_t i = 0; rc == OVN_NLT_OK && i < length; ++i)
    rc = StepInto(static_cast<uint8_t>(text[i]));
  return rc;
}

// Remembered text and depth can differ. At "AB" the depth is 2; "ABQ" without a Q child fails but
// is remembered with depth 2. "ABQR" then fails without a read, while going back to "AB" succeeds
// on the node still held.
int32_t ovnCNLTTrie::Walk(const char* text, ovnNLTNode_t* out) {
  const size_t length = std::strlen(text);
  // Texts that do not fit the walker's buffers leave it where it stands.
  if (length >= OVN_NLT_TEXT_SIZE) return OVN_NLT_NO_CHILD;
  const int32_t L = static_cast<int32_t>(length);
  const int32_t P = static_cast<int32_t>(std::strlen(m_szText));
  int32_t rc = OVN_NLT_OK;
  if (L == 0) {
    rc = GoToRoot();
  } else if (m_nNodeOffset == 0) {
    // Nothing read since the last reset (offset 0 is the header).
    rc = Restart(text, L);
  } else if (L == P) {
    if (std::strcmp(text, m_szText) != 0) {
      rc = Restart(text, L);
    } else if (m_nDepth != L) {
      rc = OVN_NLT_NO_CHILD;
    }
  } else if (L == P + 1 && std::strncmp(text, m_szText, P) == 0) {
    // Only a node that stands for the whole previous text can go deeper.
    rc = m_nDepth == P ? StepInto(static_cast<uint8_t>(text[P])) : OVN_NLT_NO_CHILD;
  } else if (L == P - 1 && std::strncmp(text, m_szText, L) == 0) {
    // After a failed step the node is already that of the shorter text.
    if (m_nDepth == P) {
      rc = StepBack();
    } else if (m_nDepth != L) {
      rc = OVN_NLT_NO_CHILD;
    }
  } else {
    rc = Restart(text, L);
  }
  if (out != nullptr) *out = m_Node;
  // Stored after failures too, because the comparisons above depend on the last text asked for.
  std::memcpy(m_szText, text, length + 1);
  return rc;
}

ovnCNLTFile::ovnCNLTFile() { m_Hooks = kxActiveFileHooks(); }

ovnCNLTFile::~ovnCNLTFile() { Close(); }

// Clearing the handles makes a second call do nothing, so the destructor can follow an explicit
// close.
void ovnCNLTFile::Close() {
  if (!IsNull(m_Main) && m_Hooks.Close != nullptr) m_Hooks.Close(m_Main.handle, m_Main.kind);
  if (!IsNull(m_Companion) && m_Hooks.Close != nullptr)
    m_Hooks.Close(m_Companion.handle, m_Companion.kind);
  m_Main = kxFileHandle_t{0, 0};
  m_Companion = kxFileHandle_t{0, 0};
}

bool ovnCNLTFile::ReadHeader() {
  std::memset(m_Header, 0, sizeof m_Header);
  return ReadAt(&m_Hooks, m_Main, 0, m_Header, sizeof m_Header);
}

// The number after the third dot must equal the version: "a.1.2.15 x" passes for 15. It has to
// start with a digit, since atoi would read other text as 0.
bool ovnCNLTFile::CheckVersion(int32_t version) const {
  char text[61];
  std::memcpy(text, m_Header, 60);
  text[60] = 0;
  const char* p = text;
  for (int32_t i = 0; i < 3; ++i) {
    p = std::strchr(p, '.');
    if (p == nullptr) return false;
    ++p;
  }
  if (*p < '0' || *p > '9') return false;
  return std::atoi(p) == version;
}

// Returns 3 when the file is open and fits, otherwise 0. The earlier main file is closed first,
// even if the new path is null.
int32_t ovnCNLTFile::Open(const char* path, int32_t version) {
  if (!IsNull(m_Main)) m_Hooks.Close(m_Main.handle, m_Main.kind);
  m_Main = kxFileHandle_t{0, 0};
  if (path == nullptr || m_Hooks.Open == nullptr) return 0;
  m_Main = m_Hooks.Open(path);
  if (IsNull(m_Main)) return 0;
  m_nMainSize = FileSize(m_Hooks, m_Main);
  if (m_nMainSize >= OVN_NLT_HEADER_SIZE && ReadHeader() && CheckVersion(version)) {
    // No query uses type -1, so the next one must reset the trie, which may still hold a node and
    // text of the earlier file.
    m_nType = m_nKey3 = m_nKey4 = -1;
    m_Trie.Bind(m_Main, &m_Hooks, ce::get_le16(m_Header + 60), m_nMainSize);
    return 3;
  }
  m_Hooks.Close(m_Main.handle, m_Main.kind);
  m_Main = kxFileHandle_t{0, 0};
  return 0;
}

// Returns 3 when both files are open and the version fits, 1 when only the version differs, 2 when
// the header cannot be read and 0 when either file is missing. A path without a dot returns before
// the files already open are closed.
int32_t ovnCNLTFile::OpenWithIndex(const char* path, int32_t version) {
  if (path == nullptr || m_Hooks.Open == nullptr) return 0;
  const char* dot = std::strrchr(path, '.');
  if (dot == nullptr) return 0;
  const size_t stem = static_cast<size_t>(dot - path) + 1;
  char* companion = static_cast<char*>(std::malloc(stem + 4));
  if (companion == nullptr) return 0;
  std::memcpy(companion, path, stem);
  // Copies the terminator as well, so "names.nlt" becomes "names.idx".
  std::memcpy(companion + stem, "idx", 4);
  Close();
  m_Main = m_Hooks.Open(path);
  m_Companion = m_Hooks.Open(companion);
  std::free(companion);
  int32_t answer = 0;
  if (!IsNull(m_Main)) {
    m_nMainSize = FileSize(m_Hooks, m_Main);
    if (!IsNull(m_Companion)) {
      m_nCompanionSize = FileSize(m_Hooks, m_Companion);
      answer = 2;
      if (m_nMainSize >= OVN_NLT_HEADER_SIZE && ReadHeader()) {
        answer = 1;
        if (CheckVersion(version)) {
          m_nType = m_nKey3 = m_nKey4 = -1;
          // No root table is loaded here, so only queries by key, whose roots come from the
          // companion file, find anything.
          m_Trie.Bind(m_Main, &m_Hooks, 0, m_nMainSize);
          return 3;
        }
      }
    }
    m_Hooks.Close(m_Main.handle, m_Main.kind);
    m_Main = kxFileHandle_t{0, 0};
  }
  if (!IsNull(m_Companion)) m_Hooks.Close(m_Companion.handle, m_Companion.kind);
  m_Companion = kxFileHandle_t{0, 0};
  return answer;
}

void ovnCNLTFile::ResetType(int32_t type, int32_t key) {
  m_nType = type;
  m_Trie.Reset(type, key);
}

// The flags need 256 entries, indexed by character code, and are written only on success. Returns
// 0 for a text that is not found and also for one that nothing can follow.
int32_t ovnCNLTFile::Lookup(const char* text, uint8_t* flags) {
  ovnNLTNode_t node;
  const int32_t rc = m_Trie.Walk(text, &node);
  m_LastNode = node;
  if (rc != OVN_NLT_OK) return 0;
  if ((node.bitmap & ((uint64_t{1} << 62) - 1)) == 0) return 0;
  std::memset(flags, 0, 256);
  static const ovnNLTAlphabet alphabet;
  for (int32_t k = 0; k < 62; ++k)
    if ((node.bitmap >> k) & 1u) flags[static_cast<uint8_t>(alphabet.CharAt(k))] = 1;
  return 1;
}

int32_t ovnCNLTFile::NextCharsType1(const char* text, uint8_t* flags) {
  if (IsNull(m_Main)) return 0;
  // Resetting only on a change of type keeps the walker's position, so typing one more letter
  // costs one step and not a new walk.
  if (m_nType != 1) ResetType(1, -1);
  return Lookup(text, flags);
}

int32_t ovnCNLTFile::NextCharsType2(const char* text, uint8_t* flags) {
  if (IsNull(m_Main)) return 0;
  if (m_nType != 2) ResetType(2, -1);
  return Lookup(text, flags);
}

int32_t ovnCNLTFile::NextCharsInCategory(int32_t category, int32_t subcategory, const char* text,
                                         uint8_t* flags) {
  // Does not consult the index for a subcategory: every character is allowed, even with no file
  // open.
  if (subcategory != -1) {
    std::memset(flags, 1, 256);
    return 1;
  }
  if (IsNull(m_Main)) return 0;
  // Category in the upper half, all ones in the lower: category 5 gives 0x0005FFFF. The shift is
  // done unsigned to avoid signed overflow.
  const int32_t key = static_cast<int32_t>((static_cast<uint32_t>(category) << 16) + 0xFFFFu);
  if (m_nType != 3 || m_nKey3 != key) {
    m_nKey3 = key;
    ResetType(3, key);
  }
  return Lookup(text, flags);
}

int32_t ovnCNLTFile::NextCharsForKey(const char* text, int32_t key, uint8_t* flags) {
  if (IsNull(m_Main) || IsNull(m_Companion)) return 0;
  // An empty text reads the key's record again even when the key is unchanged.
  if (m_nType != 4 || m_nKey4 != key || text[0] == 0) {
    m_nKey4 = key;
    ResetType(4, key);
    // The key's record must lie inside the companion file.
    if (key < 1 || static_cast<int64_t>(key) * 8 > m_nCompanionSize) return 0;
    uint8_t record[8];
    // Keys start at 1 and records are 8 bytes, so key 3 lies at offset 16 and needs a companion
    // file of at least 24 bytes.
    if (!ReadAt(&m_Hooks, m_Companion, (key - 1) * 8, record, 4)) return 0;
    if (m_Hooks.Read(m_Companion.handle, m_Companion.kind, record + 4, 4) != 4) return 0;
    // The record repeats its own key; a mismatch means that its root offset does not belong to
    // this key.
    if (static_cast<int32_t>(ce::get_le32(record)) != key) return 0;
    m_Trie.SetRoot(static_cast<int32_t>(ce::get_le32(record + 4)));
  }
  return Lookup(text, flags);
}
