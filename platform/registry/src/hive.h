// The registry's key tree and its text hive file. Private to
// platform/registry.
//
// Hive text (UTF-8, lines end in "\n", a "\r" before it is ignored):
//   line 1        "TrekRegistry 1"
//   "; ..."       comment; blank lines are skipped
//   "[ROOT\a\b]"  a key (created with its parents); ROOT is HKEY_CLASSES_ROOT,
//                 HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE or HKEY_USERS. The
//                 lines below it, up to the next key, belong to it.
//   "!class=S"    the key's class text
//   NAME=DATA     a value; NAME is "@" (the default value) or S
//     DATA  S                 REG_SZ: the text plus a terminating NUL
//           dword:XXXXXXXX    REG_DWORD, 8 hex digits
//           hex:B,B,...       REG_BINARY bytes (none: "hex:")
//           hex(T):B,B,...    any type T (decimal) with these bytes
//   "[End]"       the last line: a hive without it was cut short
// S is a quoted text: '"' ... '"' with escapes \\ \" and \uXXXX (one UTF-16
// unit: used for control characters and surrogates).
// Key names are 1-255 characters without '\', control characters or
// surrogates; keys are at most kMaxDepth levels below their root.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "ce/registry.h"

namespace ce::reg {

constexpr size_t kMaxDepth = 512;
constexpr size_t kRootCount = 4;

struct Value {
  std::u16string name;
  DWORD type = REG_NONE;
  std::vector<uint8_t> data;
};

struct Key {
  std::u16string name;
  std::u16string keyClass;
  Key* parent = nullptr;
  size_t depth = 0;
  bool deleted = false;
  FILETIME written{};
  std::map<std::u16string, std::shared_ptr<Key>> subkeys;  // by folded name
  std::vector<Value> values;                               // in creation order

  Value* find_value(std::u16string_view name);
  Key* find_subkey(std::u16string_view name) const;
  // The subkey, made when missing (created set).
  Key* make_subkey(const std::u16string& name, bool& created);
};

struct Tree {
  Tree();
  std::shared_ptr<Key> roots[kRootCount];
};

std::u16string fold(std::u16string_view s);
bool valid_key_name(std::u16string_view s);
const char* root_name(size_t i);

std::string write_hive(const Tree& tree);
// Fills `tree` (fresh) from hive text; false with "line N: reason" in error.
bool parse_hive(std::string_view text, Tree& tree, std::string& error);

}  // namespace ce::reg
