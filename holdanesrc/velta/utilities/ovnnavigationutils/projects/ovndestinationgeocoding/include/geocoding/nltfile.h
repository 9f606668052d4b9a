// Place-name index files ("nlt"): prefix trees of upper-case names with a
// root table, and an optional companion ("idx") holding one root per numeric
// key. The reader answers which characters may follow a typed text and how
// many names lie below it; the walker moves through a trie one character at
// a time as the text grows and shrinks. Files are read only through the map
// engine's file hooks, so members of mounted map images are reached by their
// in-image paths. Everything the file says (counts, offsets) is checked
// against the file's size before it is used.
#pragma once

#include <cstdint>

#include "kx/filehooks.h"

#define OVN_NLT_HEADER_SIZE 62
#define OVN_NLT_ROOT_SIZE 32
#define OVN_NLT_NODE_SIZE 16
#define OVN_NLT_TEXT_SIZE 100  // walker texts: 99 characters and the terminator

// Walk codes.
enum ovnNLTWalk_e {
  OVN_NLT_OK = 0,
  OVN_NLT_SEEK_FAILED = 1,
  OVN_NLT_SHORT_READ = 2,
  OVN_NLT_AT_ROOT = 3,
  OVN_NLT_NO_CHILD = 4,
  OVN_NLT_NO_ROOT = 5,
  OVN_NLT_NO_CHILDREN = 6,
};

struct ovnNLTNode_t {
  int32_t parent = -1;
  uint8_t nameCount = 0;
  uint64_t bitmap = 0;
};

// The 62 characters a trie can hold; bit k of a child bitmap is the
// character of rank k in ascending byte order.
class ovnNLTAlphabet {
 public:
  ovnNLTAlphabet();
  // -1 when the byte is not in the alphabet.
  int32_t Rank(uint8_t ch) const;
  char CharAt(int32_t rank) const { return m_szSorted[rank]; }

 private:
  char m_szSorted[63];
  uint8_t m_Position[256][2];  // byte index, bit mask; (0, 0) outside
};

class ovnCNLTTrie {
 public:
  ovnCNLTTrie();
  ~ovnCNLTTrie();
  ovnCNLTTrie(const ovnCNLTTrie&) = delete;
  ovnCNLTTrie& operator=(const ovnCNLTTrie&) = delete;

  // Root tables that do not fit in the file bind with no entries.
  bool Bind(kxFileHandle_t handle, const kxFileHooks_t* hooks, uint16_t count, int32_t fileSize);
  void Reset(int32_t type, int32_t key);
  // Type 4: the root comes from the companion record.
  void SetRoot(int32_t offset) { m_nRootOffset = offset; }
  int32_t Walk(const char* text, ovnNLTNode_t* out);
  int32_t Type() const { return m_nType; }
  int32_t Key() const { return m_nKey; }

 private:
  int32_t GoToRoot();
  int32_t ReadNodeAt(int32_t offset);
  int32_t StepInto(uint8_t ch);
  int32_t StepBack();
  int32_t Restart(const char* text, int32_t length);

  kxFileHandle_t m_Handle{0, 0};
  const kxFileHooks_t* m_pHooks = nullptr;
  uint16_t m_nRootCount = 0;
  uint8_t* m_pRoots = nullptr;
  int32_t m_nFileSize = 0;
  int32_t m_nType = -1;
  int32_t m_nKey = -1;
  int32_t m_nRootOffset = -1;
  char m_szText[OVN_NLT_TEXT_SIZE] = {};
  int32_t m_nDepth = 0;  // characters of the text the current node stands for
  ovnNLTNode_t m_Node;
  int32_t m_nNodeOffset = 0;
  int32_t m_Children[256];
  ovnNLTAlphabet m_Alphabet;
};

class ovnCNLTFile {
 public:
  ovnCNLTFile();
  ~ovnCNLTFile();
  ovnCNLTFile(const ovnCNLTFile&) = delete;
  ovnCNLTFile& operator=(const ovnCNLTFile&) = delete;

  // 3 open; 0 missing, unreadable or of another version.
  int32_t Open(const char* path, int32_t version);
  // 3 both open and ready; 2 both open but the header is short; 1 the header
  // reads but the version differs; 0 otherwise.
  int32_t OpenWithIndex(const char* path, int32_t version);
  void Close();
  bool IsOpen() const { return m_Main.kind != 0; }

  // 1 with `flags` (256 bytes) set for every possible next character.
  int32_t NextCharsType1(const char* text, uint8_t* flags);
  int32_t NextCharsType2(const char* text, uint8_t* flags);
  int32_t NextCharsInCategory(int32_t category, int32_t subcategory, const char* text,
                              uint8_t* flags);
  int32_t NextCharsForKey(const char* text, int32_t key, uint8_t* flags);
  // Name count of the node the last query reached.
  uint8_t GetNameCount() const { return m_LastNode.nameCount; }

 private:
  int32_t Lookup(const char* text, uint8_t* flags);
  bool ReadHeader();
  bool CheckVersion(int32_t version) const;
  void ResetType(int32_t type, int32_t key);

  kxFileHandle_t m_Main{0, 0};
  kxFileHandle_t m_Companion{0, 0};
  kxFileHooks_t m_Hooks{};
  uint8_t m_Header[OVN_NLT_HEADER_SIZE] = {};
  int32_t m_nMainSize = 0;
  int32_t m_nCompanionSize = 0;
  ovnCNLTTrie m_Trie;
  ovnNLTNode_t m_LastNode;
  int32_t m_nType = -1;
  int32_t m_nKey3 = -1;
  int32_t m_nKey4 = -1;
};
