// Helpers for the query-language tests: UTF-8 views of wide text, a parse
// helper, a tree printer that shows the nesting and an evaluation context
// over plain per-entity field maps (no records needed).
#pragma once

#include <map>
#include <string>

#include "ovnoql.h"
#include "ovnudsstatus.h"

inline std::string Narrow(const char16_t* s) {
  std::string out;
  for (; s && *s; ++s) out += *s < 128 ? static_cast<char>(*s) : '?';
  return out;
}

// Widens char by char without decoding UTF-8, so the input has to be ASCII to keep its meaning.
inline std::u16string Wide(const std::string& s) { return std::u16string(s.begin(), s.end()); }

inline ovnCStdVariant VInt(int32_t v) {
  ovnCStdVariant x;
  x.VariantSetInt32(v);
  return x;
}
inline ovnCStdVariant VDouble(double v) {
  ovnCStdVariant x;
  x.VariantSetDouble(v);
  return x;
}
inline ovnCStdVariant VText(const char16_t* t) {
  ovnCStdVariant x;
  x.VariantSetString(t, true);
  return x;
}

// The form tells the type, so an expected string checks both: int32 2 prints as 2, double 2.0 as
// 2d and text 2 as '2'. %g keeps six significant digits.
inline std::string ValueText(const ovnCStdVariant& v) {
  switch (v.VariantGetType()) {
    case stdvt_null: return "null";
    case stdvt_int32: return std::to_string(v.VariantGetAs<int32_t>());
    case stdvt_double: {
      char buf[64];
      snprintf(buf, sizeof buf, "%gd", v.VariantGetAs<double>());
      return buf;
    }
    case stdvt_text: return "'" + Narrow(v.GetText()) + "'";
    case stdvt_bool: return v.GetBool() ? "true" : "false";
    default: return "type" + std::to_string(v.VariantGetType());
  }
}

inline std::string OpText(int32_t code) {
  switch (code) {
    case ovnbopLe: return "<";
    case ovnbopLeq: return "<=";
    case ovnbopGe: return ">";
    case ovnbopGeq: return ">=";
    case ovnbopEq: return "==";
    case ovnbopLike: return "LIKE";
    case ovnbopAnd: return "&&";
    case ovnbopOr: return "||";
    case ovnbopMul: return "*";
    case ovnbopDiv: return "/";
    case ovnbopAdd: return "+";
    case ovnbopSub: return "-";
    case ovnbopNeq: return "!=";
    default: return "?";
  }
}

// Walks from the given entity up through its parents and puts each name in front: c below b below
// a gives "a.b.c". Entities without a name are passed over, and a null entity gives an empty path.
inline std::string EntityPath(ovnCEntityNode* e) {
  std::string path;
  while (e) {
    const std::string name = Narrow(e->GetValue().c_str());
    if (!name.empty()) path = path.empty() ? name : name + "." + path;
    ovnCUDSObjectPtr<ovnBCASTNode> parent;
    if (!e->GetParent(parent.Receive())) break;
    e = static_cast<ovnCEntityNode*>(parent.get());
  }
  return path;
}

// (op left right), (-x), constants by value, fields as path:name, @params.
inline std::string Dump(ovnBCOQLNode* n) {
  // A missing operand prints as a mark, so an incomplete tree can still be dumped.
  if (!n) return "<none>";
  switch (n->GetNodeKind()) {
    case ovnOqlKindBinary:
      // Operator first and brackets around each operation make precedence visible: a + b * 2
      // parsed with the usual precedence prints as (+ a (* b 2)).
      return "(" + OpText(static_cast<ovnBCOQLOpNode*>(n)->GetOperator()) + " " +
             Dump(n->ChildNode(0)) + " " + Dump(n->ChildNode(1)) + ")";
    case ovnOqlKindUnary: {
      static const char* kOps[] = {"?", "-", "+", "!"};
      // The mask keeps the index inside the four entries; a code of 5 would print as entry 1, "-".
      return std::string("(") + kOps[static_cast<ovnBCOQLOpNode*>(n)->GetOperator() & 3] +
             Dump(n->ChildNode(0)) + ")";
    }
    case ovnOqlKindConstant: {
      ovnCStdVariant v;
      n->GetCachedValue(v);
      return ValueText(v);
    }
    case ovnOqlKindField: {
      auto* f = static_cast<ovnCOQLLiteralNode*>(n);
      const std::string path = EntityPath(f->GetEntity());
      return (path.empty() ? "" : path + ":") + Narrow(f->GetFieldName().c_str());
    }
    case ovnOqlKindParameter:
      return "@" + Narrow(static_cast<ovnCOQLParameterNode*>(n)->GetName().c_str());
  }
  return "?";
}

inline bool ParseText(const char16_t* text, ovnCUDSObjectPtr<ovnCOQLParseResult>& result) {
  ovnCUDSObjectPtr<ovnCOQLParser> parser(ovnCOQLParser::Create());
  return parser->Parse(text, result.Receive());
}

// Entities resolve to field maps; an entity mapped to "unbound" has no
// binding, one marked "norecord" is bound to no record.
class MapEvalContext : public ovnBCOQLEvalContext {
 public:
  // A field without an entity looks under the empty path, so its values belong under the key "".
  std::map<std::string, std::map<std::string, ovnCStdVariant>> records;  // by entity path
  // The key alone marks the entity; a path mapped to false counts as marked too.
  std::map<std::string, bool> noRecord;
  std::map<std::string, ovnCUDSObjectPtr<ovnCOQLParameter>> params;
  // Counts failed reads as well, so a test can tell whether an operand was evaluated at all.
  int32_t fieldReads = 0;

  int32_t GetFieldValue(ovnCEntityNode* entity, const ovnstring_t& name,
                        ovnCStdVariant& out) override {
    ++fieldReads;
    const std::string path = EntityPath(entity);
    // Checked before records, so a path entered in both maps gives UDS_E_OQL_EVAL. On each failing
    // path out is left as it was.
    if (noRecord.count(path)) return UDS_E_OQL_EVAL;
    auto r = records.find(path);
    if (r == records.end()) return UDS_E_OQL_NOENTITY;
    auto f = r->second.find(Narrow(name.c_str()));
    if (f == r->second.end()) return UDS_E_NOFIELDNAME;
    out = f->second;
    return 0;
  }
  bool GetParameter(const ovnstring_t& name, ovnCOQLParameter** out) override {
    auto it = params.find(Narrow(name.c_str()));
    if (it == params.end()) return false;
    // The caller gets a reference of its own, next to the one params holds.
    it->second->_AddRef();
    *out = it->second.get();
    return true;
  }
  void SetParam(const std::string& name, std::initializer_list<ovnCStdVariant> values) {
    ovnCUDSObjectPtr<ovnCOQLParameter> p(ovnCOQLParameter::Create());
    for (const auto& v : values) p->AddValue(v);
    // Replaces a parameter set earlier under the same name; an empty list gives one without
    // values.
    params[name] = p;
  }
};
