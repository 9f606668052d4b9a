// Query-language trees: entity tree, parameters, the evaluation context and
// the evaluation of every node kind. A node caches its value for one
// evaluation; the query resets the caches after each record.
#include <new>

#include "ovnoql.h"
#include "ovnudsstatus.h"

// ----------------------------------------------------------------- entities

bool ovnCEntityTree::FindEntity(ovnCEntityNode* start, const ovnstring_t& name,
                                ovnCEntityNode** out) const {
  return FindNode(start ? start : GetRoot(), name, out, true);
}

bool ovnCEntityTree::FindOrAddChild(ovnCEntityNode* parent, const ovnstring_t& name,
                                    ovnCEntityNode** out) {
  if (out) *out = nullptr;
  ovnCEntityNode* at = parent ? parent : GetRoot();
  if (!at) return false;
  // Only the children are searched: comparing the parent's own name would
  // make "Parent.Parent.Name" read the parent instead of the grandparent.
  for (int32_t i = 0; i < at->GetChildCount(); ++i) {
    ovnCEntityNode* child = at->ChildAt(i);
    if (child && child->GetValue() == name) {
      child->_AddRef();
      if (out)
        *out = child;
      else
        child->_Release();
      return true;
    }
  }
  ovnCUDSObjectPtr<ovnCEntityNode> node(new ovnCEntityNode(name));
  if (!node) return false;
  at->AddChild(node);
  if (out) *out = node.Detach();
  return true;
}

bool ovnCEntityTree::SplitPath(const char16_t* path, ovnCEntityNode** entity, ovnstring_t* field) {
  if (entity) *entity = nullptr;
  if (!path || !GetRoot()) return false;
  ovnCUDSObjectPtr<ovnCEntityNode> current(GetRoot());
  ovnstring_t segment;
  for (const char16_t* p = path;; ++p) {
    if (*p == u'.' || *p == 0) {
      if (*p == 0) break;
      ovnCUDSObjectPtr<ovnCEntityNode> next;
      if (!FindOrAddChild(current, segment, next.Receive())) return false;
      current = next;
      segment = u"";
    } else {
      segment += *p;
    }
  }
  if (field) *field = segment;
  if (entity) *entity = current.Detach();
  return true;
}

// --------------------------------------------------------------- parameters

bool ovnCOQLParameter::GetValueAt(int32_t index, ovnCStdVariant& out) const {
  if (index < 0 || index >= GetValueCount()) return false;
  out = m_values[static_cast<size_t>(index)];
  return true;
}

ovnCOQLParameterMap::~ovnCOQLParameterMap() { m_params.clear(); }

bool ovnCOQLParameterMap::GetParameter(const ovnstring_t& name, ovnCOQLParameter** out) const {
  if (out) *out = nullptr;
  auto it = m_params.find(name);
  if (it == m_params.end() || !it->second) return false;
  if (out) {
    it->second->_AddRef();
    *out = it->second.get();
  }
  return true;
}

void ovnCOQLParameterMap::SetParam(const ovnstring_t& name, ovnCOQLParameter* parameter) {
  if (!parameter) return;
  m_params[name] = parameter;
}

bool ovnCOQLParameterMap::SetParamValue(const ovnstring_t& name, const ovnCStdVariant& value) {
  ovnCUDSObjectPtr<ovnCOQLParameter> p(ovnCOQLParameter::Create());
  if (!p) return false;
  p->AddValue(value);
  SetParam(name, p);
  return true;
}

// -------------------------------------------------------------------- nodes

ovnBCOQLNode* ovnBCOQLNode::ChildNode(int32_t index) const {
  // Every node of a condition tree is a condition node; the tree holds it.
  return static_cast<ovnBCOQLNode*>(PeekChild(index));
}

bool ovnBCOQLNodeCached::GetCachedValue(ovnCStdVariant& out) {
  if (!m_bCached) return false;
  out = m_cached;
  return true;
}

void ovnBCOQLNodeCached::ResetCache() {
  m_cached.VariantClear();
  m_bCached = false;
}

int32_t ovnCOQLLiteralNode::Evaluate(ovnCStdVariant& out, ovnBCOQLEvalContext* context) {
  if (m_bCached) {
    out = m_cached;
    return 0;
  }
  if (!context) return UDS_E_INTERNAL;
  // Straight from the bound record, which keeps the value while the record
  // is filtered: a cached copy would cost a second copy of every text.
  // A failed read leaves `out` as it was.
  const int32_t s = context->GetFieldValue(m_pEntity.get(), m_strField, out);
  if (s == UDS_E_OQL_NOENTITY) return UDS_S_FALSE;
  return s < 0 ? s : 0;
}

int32_t ovnCOQLParameterNode::Evaluate(ovnCStdVariant& out, ovnBCOQLEvalContext* context) {
  if (!context) return UDS_E_INTERNAL;
  ovnCUDSObjectPtr<ovnCOQLParameter> p;
  if (!context->GetParameter(m_strName, p.Receive())) return UDS_E_OQL_PARAMNOTFOUND;
  if (p->GetValueCount() == 0) return UDS_E_OQL_PARAMTYPE2;
  if (p->GetValueCount() > 1) return UDS_E_OQL_PARAMTYPE;
  p->GetValueAt(0, m_cached);
  m_bCached = true;
  out = m_cached;
  return 0;
}

bool ovnCOQLMinus::operator()(const ovnCStdVariant& in, ovnCStdVariant& out) const {
  out = in;
  return out.IsNull() || out.VariantApplyUnary('-');
}
bool ovnCOQLPlus::operator()(const ovnCStdVariant& in, ovnCStdVariant& out) const {
  out = in;
  return true;
}
bool ovnCOQLNot::operator()(const ovnCStdVariant& in, ovnCStdVariant& out) const {
  out = in;
  return out.IsNull() || out.VariantApplyUnary('!');
}

template <class Op>
int32_t ovnCOQLUnaryOpNode<Op>::Evaluate(ovnCStdVariant& out, ovnBCOQLEvalContext* context) {
  if (this->m_bCached) {
    out = this->m_cached;
    return 0;
  }
  ovnBCOQLNode* child = this->ChildNode(0);
  if (!child) return UDS_E_INTERNAL;
  ovnCStdVariant operand;
  const int32_t s = child->Evaluate(operand, context);
  if (s != 0) return s;
  if (!Op()(operand, this->m_cached)) {
    this->m_cached.VariantClear();
    return UDS_E_OQL_UNARY;
  }
  this->m_bCached = true;
  out = this->m_cached;
  return 0;
}

template class ovnCOQLUnaryOpNode<ovnCOQLMinus>;
template class ovnCOQLUnaryOpNode<ovnCOQLPlus>;
template class ovnCOQLUnaryOpNode<ovnCOQLNot>;

namespace {

void SetBool(ovnCStdVariant& v, bool b) {
  v.VariantClear();
  v.VariantSetBool(b ? 1 : 0);
}

// Ordered comparison: nulls as the caller decides; 0 (not comparable)
// fails the operator.
bool Compare(const ovnCStdVariant& l, const ovnCStdVariant& r, int32_t* cmp) {
  *cmp = l.VariantCompare(r);
  return *cmp != ovnCmpNone;
}

}  // namespace

bool ovnCOQLLe::Apply(const ovnCStdVariant& l, const ovnCStdVariant& r, ovnCStdVariant& res) const {
  if (l.IsNull() || r.IsNull()) return SetBool(res, false), true;
  int32_t c;
  if (!Compare(l, r, &c)) return false;
  SetBool(res, c == ovnCmpLess);
  return true;
}
bool ovnCOQLGe::Apply(const ovnCStdVariant& l, const ovnCStdVariant& r, ovnCStdVariant& res) const {
  if (l.IsNull() || r.IsNull()) return SetBool(res, false), true;
  int32_t c;
  if (!Compare(l, r, &c)) return false;
  SetBool(res, c == ovnCmpGreater);
  return true;
}
bool ovnCOQLLeq::Apply(const ovnCStdVariant& l, const ovnCStdVariant& r,
                       ovnCStdVariant& res) const {
  if (l.IsNull() || r.IsNull()) return SetBool(res, l.IsNull() && r.IsNull()), true;
  int32_t c;
  if (!Compare(l, r, &c)) return false;
  SetBool(res, c == ovnCmpLess || c == ovnCmpEqual);
  return true;
}
bool ovnCOQLGeq::Apply(const ovnCStdVariant& l, const ovnCStdVariant& r,
                       ovnCStdVariant& res) const {
  if (l.IsNull() || r.IsNull()) return SetBool(res, l.IsNull() && r.IsNull()), true;
  int32_t c;
  if (!Compare(l, r, &c)) return false;
  SetBool(res, c == ovnCmpGreater || c == ovnCmpEqual);
  return true;
}
bool ovnCOQLEq::Apply(const ovnCStdVariant& l, const ovnCStdVariant& r, ovnCStdVariant& res) const {
  if (l.IsNull() || r.IsNull()) return SetBool(res, l.IsNull() && r.IsNull()), true;
  int32_t c;
  if (!Compare(l, r, &c)) return false;
  SetBool(res, c == ovnCmpEqual);
  return true;
}
bool ovnCOQLNeq::Apply(const ovnCStdVariant& l, const ovnCStdVariant& r,
                       ovnCStdVariant& res) const {
  if (l.IsNull() || r.IsNull()) return SetBool(res, l.IsNull() != r.IsNull()), true;
  int32_t c;
  if (!Compare(l, r, &c)) return false;
  SetBool(res, c == ovnCmpLess || c == ovnCmpGreater);
  return true;
}

namespace {
bool Arith(char op, const ovnCStdVariant& l, const ovnCStdVariant& r, ovnCStdVariant& res) {
  ovnCStdVariant v(l);
  if (!v.VariantApplyArith(op, r)) return false;
  res = v;
  return true;
}
bool Logical(char op, const ovnCStdVariant& l, const ovnCStdVariant& r, ovnCStdVariant& res) {
  bool b = false;
  if (!l.VariantApplyLogical(op, &b, r)) return false;
  SetBool(res, b);
  return true;
}
}  // namespace

bool ovnCOQLAdd::Apply(const ovnCStdVariant& l, const ovnCStdVariant& r,
                       ovnCStdVariant& res) const {
  return Arith('+', l, r, res);
}
bool ovnCOQLSub::Apply(const ovnCStdVariant& l, const ovnCStdVariant& r,
                       ovnCStdVariant& res) const {
  return Arith('-', l, r, res);
}
bool ovnCOQLMul::Apply(const ovnCStdVariant& l, const ovnCStdVariant& r,
                       ovnCStdVariant& res) const {
  return Arith('*', l, r, res);
}
bool ovnCOQLDiv::Apply(const ovnCStdVariant& l, const ovnCStdVariant& r,
                       ovnCStdVariant& res) const {
  return Arith('/', l, r, res);
}
bool ovnCOQLAnd::Apply(const ovnCStdVariant& l, const ovnCStdVariant& r,
                       ovnCStdVariant& res) const {
  return Logical('&', l, r, res);
}
bool ovnCOQLOr::Apply(const ovnCStdVariant& l, const ovnCStdVariant& r, ovnCStdVariant& res) const {
  return Logical('|', l, r, res);
}
bool ovnCOQLLike::Apply(const ovnCStdVariant& l, const ovnCStdVariant& r,
                        ovnCStdVariant& res) const {
  SetBool(res, l.VariantLike(r));
  return true;
}

bool ovnOqlApplyBinary(int32_t code, const ovnCStdVariant& l, const ovnCStdVariant& r,
                       ovnCStdVariant& res) {
  switch (code) {
    case ovnbopLe: return ovnCOQLLe().Apply(l, r, res);
    case ovnbopLeq: return ovnCOQLLeq().Apply(l, r, res);
    case ovnbopGe: return ovnCOQLGe().Apply(l, r, res);
    case ovnbopGeq: return ovnCOQLGeq().Apply(l, r, res);
    case ovnbopEq: return ovnCOQLEq().Apply(l, r, res);
    case ovnbopLike: return ovnCOQLLike().Apply(l, r, res);
    case ovnbopAnd: return ovnCOQLAnd().Apply(l, r, res);
    case ovnbopOr: return ovnCOQLOr().Apply(l, r, res);
    case ovnbopMul: return ovnCOQLMul().Apply(l, r, res);
    case ovnbopDiv: return ovnCOQLDiv().Apply(l, r, res);
    case ovnbopAdd: return ovnCOQLAdd().Apply(l, r, res);
    case ovnbopSub: return ovnCOQLSub().Apply(l, r, res);
    case ovnbopNeq: return ovnCOQLNeq().Apply(l, r, res);
    default: return false;
  }
}

template <class Op>
int32_t ovnCOQLBinaryOpNode<Op>::Evaluate(ovnCStdVariant& out, ovnBCOQLEvalContext* context) {
  if (this->m_bCached) {
    out = this->m_cached;
    return 0;
  }
  ovnBCOQLNode* left = this->ChildNode(0);
  ovnBCOQLNode* right = this->ChildNode(1);
  if (!left || !right) return UDS_E_INTERNAL;
  ovnCStdVariant l, r;
  const int32_t a = left->Evaluate(l, context);
  if (a < 0 && a != UDS_E_OQL_EVAL) return a;
  if constexpr (Op::kCode == ovnbopAnd || Op::kCode == ovnbopOr) {
    // Short-circuit: a left side that already decides the result keeps the
    // right side (which may divide by zero or need a join) unevaluated.
    bool truth = false;
    if (a == 0 && l.VariantApplyLogical('&', &truth, l)) {
      const bool decided = Op::kCode == ovnbopAnd ? !truth : truth;
      if (decided) {
        SetBool(this->m_cached, truth);
        this->m_bCached = true;
        out = this->m_cached;
        return 0;
      }
    }
  }
  // A constant on the right (the usual "field op value") is read in place.
  const ovnCStdVariant* rv = right->PeekConstant();
  int32_t b = 0;
  if (!rv) {
    b = right->Evaluate(r, context);
    rv = &r;
  }
  if (b < 0 && b != UDS_E_OQL_EVAL) return b;
  if (a == UDS_E_OQL_EVAL || b == UDS_E_OQL_EVAL) {
    if (a == UDS_S_FALSE || b == UDS_S_FALSE) return UDS_S_FALSE;
    if (Op::kCode == ovnbopOr && a != b) {
      this->m_cached = a == UDS_E_OQL_EVAL ? *rv : l;
    } else {
      const int32_t zero = 0;
      this->m_cached.VariantAssignInt(&zero, true);
    }
    this->m_bCached = true;
    out = this->m_cached;
    return 0;
  }
  if (a > 0 || b > 0) return UDS_S_FALSE;
  if (Op::kCode == ovnbopDiv && rv->VariantCompareWithInt(0) == ovnCmpEqual)
    return UDS_E_OQL_DIVZERO;
  if (!m_op.Apply(l, *rv, this->m_cached)) {
    this->m_cached.VariantClear();
    return UDS_E_OQL_BINARY;
  }
  this->m_bCached = true;
  out = this->m_cached;
  return 0;
}

template class ovnCOQLBinaryOpNode<ovnCOQLLe>;
template class ovnCOQLBinaryOpNode<ovnCOQLLeq>;
template class ovnCOQLBinaryOpNode<ovnCOQLGe>;
template class ovnCOQLBinaryOpNode<ovnCOQLGeq>;
template class ovnCOQLBinaryOpNode<ovnCOQLEq>;
template class ovnCOQLBinaryOpNode<ovnCOQLLike>;
template class ovnCOQLBinaryOpNode<ovnCOQLAnd>;
template class ovnCOQLBinaryOpNode<ovnCOQLOr>;
template class ovnCOQLBinaryOpNode<ovnCOQLMul>;
template class ovnCOQLBinaryOpNode<ovnCOQLDiv>;
template class ovnCOQLBinaryOpNode<ovnCOQLAdd>;
template class ovnCOQLBinaryOpNode<ovnCOQLSub>;
template class ovnCOQLBinaryOpNode<ovnCOQLNeq>;

ovnBCOQLOpNode* ovnOqlNewBinaryNode(int32_t code) {
  switch (code) {
    case ovnbopLe: return new ovnCOQLBinaryOpNode<ovnCOQLLe>();
    case ovnbopLeq: return new ovnCOQLBinaryOpNode<ovnCOQLLeq>();
    case ovnbopGe: return new ovnCOQLBinaryOpNode<ovnCOQLGe>();
    case ovnbopGeq: return new ovnCOQLBinaryOpNode<ovnCOQLGeq>();
    case ovnbopEq: return new ovnCOQLBinaryOpNode<ovnCOQLEq>();
    case ovnbopLike: return new ovnCOQLBinaryOpNode<ovnCOQLLike>();
    case ovnbopAnd: return new ovnCOQLBinaryOpNode<ovnCOQLAnd>();
    case ovnbopOr: return new ovnCOQLBinaryOpNode<ovnCOQLOr>();
    case ovnbopMul: return new ovnCOQLBinaryOpNode<ovnCOQLMul>();
    case ovnbopDiv: return new ovnCOQLBinaryOpNode<ovnCOQLDiv>();
    case ovnbopAdd: return new ovnCOQLBinaryOpNode<ovnCOQLAdd>();
    case ovnbopSub: return new ovnCOQLBinaryOpNode<ovnCOQLSub>();
    case ovnbopNeq: return new ovnCOQLBinaryOpNode<ovnCOQLNeq>();
    default: return nullptr;
  }
}

// --------------------------------------------------------------------- tree

ovnCOQLTree::~ovnCOQLTree() {
  if (m_pRoot) m_pRoot->ClearTree();
}

int32_t ovnCOQLTree::Evaluate(ovnCStdVariant& out, ovnBCOQLEvalContext* context) {
  if (!m_pRoot) return UDS_E_CATASTROPHIC;
  return m_pRoot->Evaluate(out, context);
}

namespace {
void ResetNode(ovnBCOQLNode* node) {
  if (!node) return;
  node->ResetCache();
  for (int32_t i = 0; i < node->GetChildCount(); ++i) ResetNode(node->ChildNode(i));
}
}  // namespace

void ovnCOQLTree::ResetCaches() { ResetNode(m_pRoot.get()); }

bool ovnCOQLTree::GetRoot(ovnBCOQLNode** out) const {
  if (!out) return false;
  *out = m_pRoot.get();
  if (*out) (*out)->_AddRef();
  return *out != nullptr;
}
