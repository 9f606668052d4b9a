// Index candidates of a condition: comparisons of a field of the filtered
// record with a constant, taken from the condition itself or from the
// comparisons joined to the top by "&&" alone. Anything under "||", a
// negation or arithmetic could not narrow the scan, so it gives none.
#include <utility>

#include "ovnoql.h"

namespace {

// Swapping the sides turns the comparison round: 5 < x becomes x > 5. Equality stays as it is.
int32_t Mirror(int32_t op) {
  switch (op) {
    case ovnbopLe: return ovnbopGe;
    case ovnbopGe: return ovnbopLe;
    case ovnbopLeq: return ovnbopGeq;
    case ovnbopGeq: return ovnbopLeq;
    default: return op;
  }
}

ovnBCOQLOpNode* AsBinary(ovnBCOQLNode* node) {
  // Kind 0 nodes are always binary operator nodes.
  return node && node->GetNodeKind() == ovnOqlKindBinary ? static_cast<ovnBCOQLOpNode*>(node)
                                                         : nullptr;
}

}  // namespace

bool ovnCOQLTree::MakeIndexCandidate(ovnBCOQLOpNode* node, ovnCOQLIdxCandidate** out) {
  if (out) *out = nullptr;
  if (!node) return false;
  int32_t op = node->GetOperator();
  if (op != ovnbopLe && op != ovnbopLeq && op != ovnbopGe && op != ovnbopGeq && op != ovnbopEq &&
      op != ovnbopLike)
    return false;
  if (node->GetChildCount() != 2) return false;
  ovnBCOQLNode* left = node->ChildNode(0);
  ovnBCOQLNode* right = node->ChildNode(1);
  if (!left || !right) return false;
  // The candidate is always field first, so a constant on the left is swapped over and its
  // operator mirrored. LIKE is refused there, because its pattern must be on the right.
  if (right->GetNodeKind() == ovnOqlKindField) {
    if (left->GetNodeKind() != ovnOqlKindConstant || op == ovnbopLike) return false;
    op = Mirror(op);
    std::swap(left, right);
  } else if (left->GetNodeKind() != ovnOqlKindField || right->GetNodeKind() != ovnOqlKindConstant) {
    return false;
  }
  // Field nodes are literal nodes.
  auto* field = static_cast<ovnCOQLLiteralNode*>(left);
  ovnCEntityNode* entity = field->GetEntity();
  // Only an entity with an empty value is accepted as the filtered record; a field that belongs to
  // another entity gives no candidate.
  if (!entity || entity->GetValue().length() != 0) return false;
  ovnCStdVariant value;
  right->GetCachedValue(value);
  if (op == ovnbopLike) {
    if (value.VariantGetType() != stdvt_text || !value.GetText()) return false;
    const char16_t* text = value.GetText();
    const int32_t n = ovnWStrLen(text);
    // Only a "%" at the very end leaves a fixed prefix. "ab%" becomes LIKE with the text "ab",
    // "ab" without a wildcard becomes an equality, and "a%b" or "a?" gives no candidate.
    for (int32_t i = 0; i < n; ++i) {
      if (text[i] == u'?') return false;
      if (text[i] == u'%' && i < n - 1) return false;
    }
    if (n > 0) {
      if (text[n - 1] == u'%') {
        ovnstring_t prefix;
        prefix.assign(u"");
        prefix.append(text, n - 1);
        if (!value.VariantSetString(prefix.c_str(), true)) return false;
      } else {
        op = ovnbopEq;
      }
    }
  }
  ovnCOQLIdxCandidate* candidate = new ovnCOQLIdxCandidate(field->GetFieldName(), value, op);
  if (!candidate) return false;
  // This reference goes to the caller. Without an out pointer it is released again, and the call
  // only tells whether a candidate exists.
  candidate->_AddRef();
  if (out)
    *out = candidate;
  else
    candidate->_Release();
  return true;
}

namespace {

int32_t Offer(ovnCOQLTree* tree, ovnBCOQLOpNode* node, ovnCOQLIdxCandidateList& list) {
  ovnCUDSObjectPtr<ovnCOQLIdxCandidate> c;
  if (!tree->MakeIndexCandidate(node, c.Receive())) return 0;
  list.push_back(c);
  return 1;
}

// Descends through "&&" nodes only. For x == 1 && (y > 2 || z < 3) && w < 4 it offers x and w and
// returns 2; the "||" node is offered as well but refused for its operator.
int32_t VisitAnd(ovnCOQLTree* tree, ovnBCOQLOpNode* node, ovnCOQLIdxCandidateList& list) {
  int32_t count = 0;
  for (int32_t i = 0; i < node->GetChildCount(); ++i) {
    ovnBCOQLOpNode* child = AsBinary(node->ChildNode(i));
    if (!child) continue;
    if (child->GetOperator() == ovnbopAnd)
      count += VisitAnd(tree, child, list);
    else
      count += Offer(tree, child, list);
  }
  return count;
}

}  // namespace

int32_t ovnCOQLTree::CollectIndexCandidates(ovnCOQLIdxCandidateList& list) {
  ovnBCOQLOpNode* root = AsBinary(m_pRoot.get());
  if (!root) return 0;
  // A condition that is one comparison is used directly. An "&&" root is refused here and goes on
  // to VisitAnd.
  const int32_t count = Offer(this, root, list);
  if (count) return count;
  if (root->GetOperator() == ovnbopAnd) return VisitAnd(this, root, list);
  return 0;
}
