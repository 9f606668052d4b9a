// Object query language: the parser that turns a condition text such as
// "Attached == @P0" into a tree of reference-counted nodes, the entity tree
// naming the reference paths the condition uses, the evaluation of a tree
// against the records bound to its entities, named parameters and the index
// candidates a condition offers to the table provider.
//
// Grammar, loosest level first (all binary operators left-associative):
//   1  ||
//   2  &&                    ("&&" binds tighter than "||", as in C; stored
//                             query texts rely on this common precedence)
//   3  <  <=  >  >=  ==  !=
//   4  "LIKE " (upper-case LIKE and one space; tighter than the comparisons)
//   5  +  -
//   6  *  /
//   7  prefix - + ! on one primary
// Primaries: 'text' or "text", numbers (digits, '.', 'E'), field paths
// (Ref.Ref.Field; OID in any case is the object id), @Name parameters and
// parenthesised expressions. Blanks are space and tab only.
//
// String literals have no escape: a quote of the same kind always closes
// the literal. Never paste user text into a condition; hand user values in
// as @ parameters through the query's parameter map.
//
// "&&" and "||" short-circuit: the right side is not evaluated when the left
// side already decides the result, so "x != 0 && y / x > 1" is false at x = 0.
//
// Nothing here is locked: one thread at a time parses or evaluates a tree.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "ovndblayout.h"
#include "ovnentitytree.h"
#include "ovnstring.h"
#include "ovntreenode.h"
#include "ovnudsobject.h"
#include "ovnvariant.h"

class ovnCUDSRecord;

// Operator codes; single bits so that a set of operators is a mask.
enum ovn_bops : int32_t {
  ovnbopLe = 1,     // <
  ovnbopLeq = 2,    // <=
  ovnbopGe = 4,     // >
  ovnbopGeq = 8,    // >=
  ovnbopEq = 16,    // ==
  ovnbopLike = 32,  // "LIKE "
  ovnbopAnd = 64,   // &&
  ovnbopOr = 128,   // ||
  ovnbopMul = 256,
  ovnbopDiv = 512,
  ovnbopAdd = 1024,
  ovnbopSub = 2048,
  ovnbopNeq = 4096,  // !=
};

// Level masks of the parser, loosest first.
enum : int32_t {
  ovnOqlLevelOr = ovnbopOr,
  ovnOqlLevelAnd = ovnbopAnd,
  ovnOqlLevelCompare = ovnbopLe | ovnbopLeq | ovnbopGe | ovnbopGeq | ovnbopEq | ovnbopNeq,
  ovnOqlLevelLike = ovnbopLike,
  ovnOqlLevelAdd = ovnbopAdd | ovnbopSub,
  ovnOqlLevelMul = ovnbopMul | ovnbopDiv,
};

// Node kinds answered by GetNodeKind.
enum : int32_t {
  ovnOqlKindBinary = 0,
  ovnOqlKindUnary = 1,
  ovnOqlKindConstant = 2,
  ovnOqlKindField = 3,
  ovnOqlKindParameter = 4,
};

// ----------------------------------------------------------------- entities

typedef ovnCEntityNodeT<ovnstring_t> ovnCEntityNode;

// Root (name without text) is the filtered record; a child is the record
// reached from its parent through the reference of the child's name.
class ovnCEntityTree : public ovnCEntityTreeT<ovnstring_t> {
 public:
  // The direct child of that name under parent (the root for null), added
  // as the last child when absent. *out carries one reference. A path that
  // names one reference twice (Parent.Parent.Name) reaches a second level.
  bool FindOrAddChild(ovnCEntityNode* parent, const ovnstring_t& name, ovnCEntityNode** out);
  // The start entity itself when its name matches, else its first direct
  // child of that name (exact, case-sensitive). *out carries one reference.
  bool FindEntity(ovnCEntityNode* start, const ovnstring_t& name, ovnCEntityNode** out) const;
  // Entities for every segment but the last; *entity (one reference) and
  // the last segment come back. A path without dots gives the root.
  bool SplitPath(const char16_t* path, ovnCEntityNode** entity, ovnstring_t* field);
};

// --------------------------------------------------------------- parameters

class ovnCOQLParameter : public ovnCUDSObject {
 public:
  static ovnCOQLParameter* Create() { return new ovnCOQLParameter(); }
  void AddValue(const ovnCStdVariant& value) { m_values.push_back(value); }
  void Clear() { m_values.clear(); }
  int32_t GetValueCount() const { return static_cast<int32_t>(m_values.size()); }
  // False (out untouched) for an index outside 0 .. count-1.
  bool GetValueAt(int32_t index, ovnCStdVariant& out) const;

 private:
  std::vector<ovnCStdVariant> m_values;
};

// Names are exact and case-sensitive.
class ovnCOQLParameterMap : public ovnCUDSObject {
 public:
  static ovnCOQLParameterMap* Create() { return new ovnCOQLParameterMap(); }
  ~ovnCOQLParameterMap() override;
  // False when absent; else *out with one reference.
  bool GetParameter(const ovnstring_t& name, ovnCOQLParameter** out) const;
  // A null parameter is ignored; a present name gets the new one.
  void SetParam(const ovnstring_t& name, ovnCOQLParameter* parameter);
  // One-value shortcut: a new parameter holding a copy of value.
  bool SetParamValue(const ovnstring_t& name, const ovnCStdVariant& value);
  void DeleteParam(const ovnstring_t& name) { m_params.erase(name); }
  void DeleteAllParams() { m_params.clear(); }

 private:
  std::map<ovnstring_t, ovnCUDSObjectPtr<ovnCOQLParameter>, ovnstring_t::less> m_params;
};

// ------------------------------------------------------- evaluation context

class ovnBCOQLEvalContext : public ovnCUDSObject {
 public:
  // 0 with the value; -65572 entity without binding; -65577 entity bound to
  // no record; -65571 no such field.
  virtual int32_t GetFieldValue(ovnCEntityNode* entity, const ovnstring_t& name,
                                ovnCStdVariant& out) = 0;
  virtual bool GetParameter(const ovnstring_t& name, ovnCOQLParameter** out) = 0;
};

struct ovnCUDSRowValues;

class ovnCOQLEvalContext : public ovnBCOQLEvalContext {
 public:
  ovnCOQLEvalContext();
  static ovnCOQLEvalContext* Create() { return new ovnCOQLEvalContext(); }
  int32_t GetFieldValue(ovnCEntityNode* entity, const ovnstring_t& name,
                        ovnCStdVariant& out) override;
  bool GetParameter(const ovnstring_t& name, ovnCOQLParameter** out) override;
  // The map with one reference (false when memory ran out at construction).
  bool GetParameterMap(ovnCOQLParameterMap** out) const;
  ovnCOQLParameterMap* PeekParameterMap() const { return m_pParams.get(); }
  // Replaces an earlier binding of the entity; record may be null.
  void BindEntity(ovnCEntityNode* entity, ovnCUDSRecord* record);
  // False without a binding; else the bound record (maybe null) with a
  // reference added.
  bool GetEntityRecord(ovnCEntityNode* entity, ovnCUDSRecord** out) const;
  void ClearBindings() { m_bindings.clear(); }
  // The same as ClearBindings then BindEntity, reusing the one binding of
  // the entity left by the last record.
  void BindOnly(ovnCEntityNode* entity, ovnCUDSRecord* record);
  // Lets go of the bound records once a record is filtered, so that a
  // rowset may reuse its record object; a single binding stays for
  // BindOnly to refill.
  void DropRecords();
  // Until ClearRow, the fields of `entity` are read from the row's stored
  // values instead of its bound record.
  void SetRow(ovnCEntityNode* entity, const ovnCUDSRowValues* row) {
    m_pRowEntity = entity;
    m_pRow = row;
  }
  void ClearRow() {
    m_pRowEntity = nullptr;
    m_pRow = nullptr;
  }
  // The row's value of the named field (as the record's GetFieldByName
  // would find it); null when the table has no such field.
  const ovnCStdVariant* RowField(const ovnCUDSRowValues& row, const ovnstring_t& name);

 private:
  // The ordinal of a field name in a table layout, 0 when absent; the
  // answers are kept, as a query asks the same few names for every row.
  uint16_t OrdinalOf(ovnCDbTableLayout* layout, const ovnstring_t& name);

  struct Ordinal {
    ovnCUDSObjectPtr<ovnCDbTableLayout> layout;  // keeps the key's address valid
    ovnstring_t name;
    uint16_t ordinal;
  };
  std::vector<Ordinal> m_ordinals;
  const ovnCEntityNode* m_pRowEntity = nullptr;
  const ovnCUDSRowValues* m_pRow = nullptr;
  struct Binding {
    ovnCUDSObjectPtr<ovnCEntityNode> entity;  // keeps the key's address valid
    ovnCUDSObjectPtr<ovnCUDSObject> record;   // an ovnCUDSRecord or none
  };
  std::map<const ovnCEntityNode*, Binding> m_bindings;
  ovnCUDSObjectPtr<ovnCOQLParameterMap> m_pParams;
};

// -------------------------------------------------------------------- nodes

class ovnBCOQLNode : public ovnBCASTNode {
 public:
  // 0 value in out; 100001 an entity needs binding first; negative failure.
  virtual int32_t Evaluate(ovnCStdVariant& out, ovnBCOQLEvalContext* context) = 0;
  virtual int32_t GetNodeKind() = 0;
  virtual bool GetCachedValue(ovnCStdVariant& out) = 0;
  virtual void ResetCache() = 0;
  // The child at index, borrowed; null when absent.
  ovnBCOQLNode* ChildNode(int32_t index) const;
  // A constant's value, borrowed, for operators to read without a copy;
  // null for every other kind of node.
  virtual const ovnCStdVariant* PeekConstant() const { return nullptr; }
};

class ovnCOQLValueNode : public ovnBCOQLNode {
 public:
  explicit ovnCOQLValueNode(const ovnCStdVariant& value) : m_value(value) {}
  int32_t Evaluate(ovnCStdVariant& out, ovnBCOQLEvalContext*) override {
    out = m_value;
    return 0;
  }
  int32_t GetNodeKind() override { return ovnOqlKindConstant; }
  bool GetCachedValue(ovnCStdVariant& out) override {
    out = m_value;
    return true;
  }
  const ovnCStdVariant* PeekConstant() const override { return &m_value; }
  void ResetCache() override {}

 private:
  ovnCStdVariant m_value;
};

class ovnBCOQLNodeCached : public ovnBCOQLNode {
 public:
  bool GetCachedValue(ovnCStdVariant& out) override;
  void ResetCache() override;

 protected:
  ovnCStdVariant m_cached;
  bool m_bCached = false;
};

// A field of the record bound to its entity.
class ovnCOQLLiteralNode : public ovnBCOQLNodeCached {
 public:
  int32_t Evaluate(ovnCStdVariant& out, ovnBCOQLEvalContext* context) override;
  int32_t GetNodeKind() override { return ovnOqlKindField; }
  void SetEntity(ovnCEntityNode* entity) { m_pEntity = entity; }
  ovnCEntityNode* GetEntity() const { return m_pEntity.get(); }
  void SetFieldName(const ovnstring_t& name) { m_strField = name; }
  const ovnstring_t& GetFieldName() const { return m_strField; }

 private:
  ovnCUDSObjectPtr<ovnCEntityNode> m_pEntity;
  ovnstring_t m_strField;
};

class ovnCOQLParameterNode : public ovnBCOQLNodeCached {
 public:
  explicit ovnCOQLParameterNode(const ovnstring_t& name) : m_strName(name) {}
  int32_t Evaluate(ovnCStdVariant& out, ovnBCOQLEvalContext* context) override;
  int32_t GetNodeKind() override { return ovnOqlKindParameter; }
  const ovnstring_t& GetName() const { return m_strName; }

 private:
  ovnstring_t m_strName;
};

class ovnBCOQLOpNode : public ovnBCOQLNodeCached {
 public:
  virtual int32_t GetOperator() = 0;
};

// Unary operator functors: true when applied.
struct ovnCOQLMinus {
  static constexpr int32_t kCode = 1;
  bool operator()(const ovnCStdVariant& in, ovnCStdVariant& out) const;
};
struct ovnCOQLPlus {
  static constexpr int32_t kCode = 2;
  bool operator()(const ovnCStdVariant& in, ovnCStdVariant& out) const;
};
struct ovnCOQLNot {
  static constexpr int32_t kCode = 3;
  bool operator()(const ovnCStdVariant& in, ovnCStdVariant& out) const;
};

template <class Op>
class ovnCOQLUnaryOpNode : public ovnBCOQLOpNode {
 public:
  int32_t Evaluate(ovnCStdVariant& out, ovnBCOQLEvalContext* context) override;
  int32_t GetNodeKind() override { return ovnOqlKindUnary; }
  int32_t GetOperator() override { return Op::kCode; }
};

// Binary operators.
class ovnBCBinaryPredEval {
 public:
  virtual bool Apply(const ovnCStdVariant& left, const ovnCStdVariant& right,
                     ovnCStdVariant& result) const = 0;

 protected:
  ~ovnBCBinaryPredEval() = default;
};
template <int32_t N>
class ovnBCPred {
 public:
  static constexpr int32_t kCode = N;
};
template <int32_t N>
class ovnBCBinaryPred : public ovnBCBinaryPredEval, public ovnBCPred<N> {
 protected:
  ~ovnBCBinaryPred() = default;
};

#define OVN_OQL_BINARY_OP(name, code)                                   \
  class name final : public ovnBCBinaryPred<code> {                     \
   public:                                                              \
    bool Apply(const ovnCStdVariant& left, const ovnCStdVariant& right, \
               ovnCStdVariant& result) const override;                  \
  };
OVN_OQL_BINARY_OP(ovnCOQLLe, ovnbopLe)
OVN_OQL_BINARY_OP(ovnCOQLLeq, ovnbopLeq)
OVN_OQL_BINARY_OP(ovnCOQLGe, ovnbopGe)
OVN_OQL_BINARY_OP(ovnCOQLGeq, ovnbopGeq)
OVN_OQL_BINARY_OP(ovnCOQLEq, ovnbopEq)
OVN_OQL_BINARY_OP(ovnCOQLLike, ovnbopLike)
OVN_OQL_BINARY_OP(ovnCOQLAnd, ovnbopAnd)
OVN_OQL_BINARY_OP(ovnCOQLOr, ovnbopOr)
OVN_OQL_BINARY_OP(ovnCOQLMul, ovnbopMul)
OVN_OQL_BINARY_OP(ovnCOQLDiv, ovnbopDiv)
OVN_OQL_BINARY_OP(ovnCOQLAdd, ovnbopAdd)
OVN_OQL_BINARY_OP(ovnCOQLSub, ovnbopSub)
OVN_OQL_BINARY_OP(ovnCOQLNeq, ovnbopNeq)
#undef OVN_OQL_BINARY_OP

// Applies one operator code to two values (the comparison a range filter
// needs); false for an unknown code or when the operator cannot be applied.
bool ovnOqlApplyBinary(int32_t code, const ovnCStdVariant& left, const ovnCStdVariant& right,
                       ovnCStdVariant& result);

template <class Op>
class ovnCOQLBinaryOpNode : public ovnBCOQLOpNode {
 public:
  int32_t Evaluate(ovnCStdVariant& out, ovnBCOQLEvalContext* context) override;
  int32_t GetNodeKind() override { return ovnOqlKindBinary; }
  int32_t GetOperator() override { return Op::kCode; }

 private:
  Op m_op;
};

// ------------------------------------------------------ index candidates

// field <op> value on a field of the filtered record itself; op is one of
// 1, 2, 4, 8, 16 or 32 (32: the field's text starts with value).
class ovnCOQLIdxCandidate : public ovnCUDSObject {
 public:
  ovnCOQLIdxCandidate(const ovnstring_t& field, const ovnCStdVariant& value, int32_t op)
      : m_strField(field), m_value(value), m_nOperator(op) {}
  const ovnstring_t& GetFieldName() const { return m_strField; }
  const ovnCStdVariant& GetValue() const { return m_value; }
  int32_t GetOperator() const { return m_nOperator; }

 private:
  ovnstring_t m_strField;
  ovnCStdVariant m_value;
  int32_t m_nOperator;
};
typedef std::vector<ovnCUDSObjectPtr<ovnCOQLIdxCandidate>> ovnCOQLIdxCandidateList;

// --------------------------------------------------------------------- tree

class ovnCOQLTree : public ovnCUDSObject {
 public:
  explicit ovnCOQLTree(ovnBCOQLNode* root) : m_pRoot(root) {}
  ~ovnCOQLTree() override;
  // The root's value, or -65559 without a root.
  int32_t Evaluate(ovnCStdVariant& out, ovnBCOQLEvalContext* context);
  // Empties every node's cache, depth first.
  void ResetCaches();
  bool GetRoot(ovnBCOQLNode** out) const;
  ovnBCOQLNode* PeekRoot() const { return m_pRoot.get(); }
  // Appends the candidates of the condition (the comparison itself, or the
  // comparisons joined to the top by "&&" alone, in text order); returns
  // how many were appended.
  int32_t CollectIndexCandidates(ovnCOQLIdxCandidateList& list);
  bool MakeIndexCandidate(ovnBCOQLOpNode* node, ovnCOQLIdxCandidate** out);

 private:
  ovnCUDSObjectPtr<ovnBCOQLNode> m_pRoot;
};

// ------------------------------------------------------------------- parser

class ovnCOQLParseError : public ovnCUDSObject {
 public:
  ovnCOQLParseError(const ovnstring_t& text, int32_t position)
      : m_strText(text), m_nPosition(position) {}
  // The condition from where parsing stopped (empty at the end).
  const ovnstring_t& GetText() const { return m_strText; }
  // UTF-16 code units from the start of the condition.
  int32_t GetPosition() const { return m_nPosition; }

 private:
  ovnstring_t m_strText;
  int32_t m_nPosition;
};

// Success: tree and entity tree; failure: only the error.
class ovnCOQLParseResult : public ovnCUDSObject {
 public:
  ~ovnCOQLParseResult() override;
  ovnCOQLTree* GetTree() const { return m_pTree.get(); }
  ovnCEntityTree* GetEntityTree() const { return m_pEntities.get(); }
  ovnCOQLParseError* GetError() const { return m_pError.get(); }

 private:
  friend class ovnCOQLParser;
  ovnCUDSObjectPtr<ovnCOQLTree> m_pTree;
  ovnCUDSObjectPtr<ovnCEntityTree> m_pEntities;
  ovnCUDSObjectPtr<ovnCOQLParseError> m_pError;
};

class ovnCOQLParser : public ovnCUDSObject {
 public:
  static ovnCOQLParser* Create() { return new ovnCOQLParser(); }

  // Always hands out a new result (one reference) unless memory runs out;
  // true on success.
  bool Parse(const char16_t* text, ovnCOQLParseResult** out);

  // Productions: pos is advanced past what they consume. Nodes come out
  // with one reference.
  bool ParseLevel(const char16_t*& pos, ovnCEntityTree* entities, ovnBCOQLNode** out, int32_t mask);
  bool ParseOperator(const char16_t*& pos, ovnBCOQLOpNode** out);
  bool ParsePrimary(const char16_t*& pos, ovnCEntityTree* entities, ovnBCOQLNode** out);
  bool ParseUnaryPrefix(const char16_t*& pos, ovnBCOQLOpNode** out);
  bool ParseString(const char16_t*& pos, ovnBCOQLNode** out);
  bool ParseNumber(const char16_t*& pos, ovnBCOQLNode** out);
  bool ParseFieldPath(const char16_t*& pos, ovnCEntityTree* entities, ovnBCOQLNode** out);
  bool ParseParameter(const char16_t*& pos, ovnBCOQLNode** out);
  bool MatchToken(const char16_t*& pos, const char16_t* token);
  static int32_t NextLevel(int32_t mask);
  static bool IsLogicalLevel(int32_t mask);
  static bool IsIdentChar(char16_t c);

  // Bounds on one condition so a hostile text cannot exhaust the stack.
  enum : int32_t { kMaxNesting = 128, kMaxNodes = 4096 };

 private:
  static void SkipBlanks(const char16_t*& pos);
  bool CountNode();
  int32_t m_nDepth = 0;
  int32_t m_nNodes = 0;
};

// A new node of the operator code (binary codes of ovn_bops), one
// reference; null for an unknown code.
ovnBCOQLOpNode* ovnOqlNewBinaryNode(int32_t code);
