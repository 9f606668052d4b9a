// Tree walks over records bound in memory: owners are processed before the
// records that need their keys; each record is pushed once (its in-walk
// mark), so cycles through deleted owners end. Flag bits: 0x1 write (and
// copy owners' keys into children), 0x4 follow removed bindings, 0x8
// discard after the walk.
#include "ovnrecord.h"
#include "ovnudsstatus.h"

namespace {
enum : int32_t { kWrite = 0x1, kFollowRemoved = 0x4, kDiscard = 0x8 };
}

// --- write stack ---

ovnCUDSRecordWriteStack::~ovnCUDSRecordWriteStack() {
  // The marks sit in the records, not in the stack, so a walk that stops early must clear them
  // here too. A record left marked would be refused by every later Push.
  for (auto& r : m_walk) r->m_bInWalk = false;
  for (auto& r : m_unbound) r->m_bOnUnboundList = false;
}

// Inserts at m_top, so the new record becomes the top and the waiting ones move back a place. With
// A waiting, pushing its owner B gives [B, A]; popping B leaves it at index 0 and makes A the top
// again. False means null or already in a walk.
bool ovnCUDSRecordWriteStack::Push(ovnCUDSRecord* record) {
  if (!record || record->m_bInWalk) return false;
  m_walk.insert(m_walk.begin() + static_cast<std::ptrdiff_t>(m_top), ovnCUDSRecordPtr(record));
  record->m_bInWalk = true;
  ++m_nActive;
  return true;
}

// Queues a record to come up right after the current top without displacing it, so it needs a
// current top.
bool ovnCUDSRecordWriteStack::InsertAfterTop(ovnCUDSRecord* record) {
  if (!record || record->m_bInWalk || m_top >= m_walk.size()) return false;
  m_walk.insert(m_walk.begin() + static_cast<std::ptrdiff_t>(m_top + 1), ovnCUDSRecordPtr(record));
  record->m_bInWalk = true;
  ++m_nActive;
  return true;
}

// Only m_top moves: finished records stay held in m_walk, in the order they finished, for the
// passes after the walk. m_nActive stays equal to m_walk.size() - m_top.
void ovnCUDSRecordWriteStack::Pop() {
  if (m_top < m_walk.size()) {
    ++m_top;
    --m_nActive;
  }
}

ovnCUDSRecord* ovnCUDSRecordWriteStack::Top() const {
  return m_top < m_walk.size() ? m_walk[m_top].get() : nullptr;
}

void ovnCUDSRecordWriteStack::AddUnbound(ovnCUDSRecord* record) {
  if (!record || record->m_bOnUnboundList) return;
  record->m_bOnUnboundList = true;
  m_unbound.emplace_back(record);
}

// --- visitors ---

bool ovnBCRecordVisitor::VisitBound(ovnCUDSRecord* record, int32_t, int32_t) {
  return Visit(record);
}

bool ovnCStackVisitor::VisitBound(ovnCUDSRecord* child, int32_t, int32_t refId) {
  m_nRefId = refId;
  return Visit(child);
}

bool ovnCStackVisitor::Visit(ovnCUDSRecord* child) {
  // The key goes into the child before the child is pushed, so the child's own write already
  // carries it. With a deleted owner or refId 0 the child is pushed as it stands.
  if (m_bEnforce && m_pOwner && !m_pOwner->IsDeleted() && m_nRefId != 0) {
    m_nStatus = m_pOwner->EnforceConstraint(child, m_nRefId);
    if (m_nStatus != 0) return false;
  }
  m_pStack->Push(child);
  return true;
}

bool ovnCUnbindVisitor::VisitBound(ovnCUDSRecord* child, int32_t, int32_t refId) {
  child->SetBindStatus(true, nullptr, refId, true);
  return true;
}

bool ovnCUDSRecord::ApplyVisitor(ovnBCRecordVisitor* visitor) {
  return visitor && visitor->Visit(this);
}

// --- usage ---

int32_t ovnCUDSRecord::IncrementUsage() {
  BindToContext();
  const int32_t n = ++m_nUsage;
  if (m_nForestId != 0 && m_pContext) {
    ovnCUDSObjectPtr<ovnCUDSRecordForestMgr> forests;
    if (m_pContext->GetRecordForestMgr(forests.Receive()))
      forests->AddRefForest(m_nForestId, nullptr);
  }
  return n;
}

int32_t ovnCUDSRecord::DecrementUsage() {
  const int32_t n = --m_nUsage;
  if (m_nForestId == 0) {
    // Nothing here can let go of the caller's reference.
    if (n == 0) UnbindFromContext();
    return n;
  }
  // A discard may let go of the last other reference.
  ovnCUDSRecordPtr self(this);
  ovnCUDSObjectPtr<ovnCUDSContext> context;
  ovnCUDSObjectPtr<ovnCUDSRecordForestMgr> forests;
  int32_t count = 0;
  // ReleaseForest comes before the two count checks, so the forest reference is given back even
  // while n is above 0. The discard needs both counts at zero.
  if (GetContext(context.Receive()) && context->GetRecordForestMgr(forests.Receive()) &&
      forests->ReleaseForest(m_nForestId, &count) && count == 0 && n == 0)
    Discard();
  if (n == 0) UnbindFromContext();
  return n;
}

// --- discard ---

void ovnCUDSRecord::Discard() {
  ovnCUDSRecordPtr self(this);
  // Without the write bit nothing is stored: the walk gathers the tree, removed bindings included,
  // and then runs InternalDiscard on each record.
  RecordTreeDetour(kDiscard | kFollowRemoved | 0x2, nullptr);
  ClearBindingCache(false);
}

void ovnCUDSRecord::InternalDiscard() {
  if (m_pChildRecords) m_pChildRecords->Clear();
  if (m_pBindInfo) m_pBindInfo->Clear();
}

// --- the walk ---

int32_t ovnCUDSRecord::VisitOwners(ovnCUDSRecordWriteStack* stack, int32_t flags,
                                   ovnCUDSRecord* current, int32_t* pushed) {
  *pushed = 0;
  auto* info = current->m_pBindInfo;
  if (!info) return UDS_S_FALSE;
  const int32_t virtualKey = current->GetVirtualKey();
  ovnCUDSRecord* root = current->PeekMemOwner(virtualKey);
  // The record under the virtual key is queued behind current, not ahead of it like the other
  // owners, which is why the loop below skips that key. Counting it in pushed puts off current's
  // write to the next pass.
  if (root && !root->m_bInWalk && stack->Top() == current && stack->InsertAfterTop(root)) ++*pushed;
  for (int32_t i = 0; i < info->GetCount(); ++i) {
    auto e = info->At(i);  // a copy: a write below may change the array
    ovnCUDSRecord* owner = e.value.get();
    if (!owner) continue;
    // WriteP passes 0x9, which has both bits: a removed owner is set aside here and looked at only
    // after the whole tree is stored.
    if (e.removed && (flags & kWrite) && (flags & kDiscard)) {
      stack->AddUnbound(owner);
      continue;
    }
    if (e.removed && !(flags & kFollowRemoved)) continue;
    if (e.key == virtualKey) continue;
    const bool wasPushed = stack->Push(owner);
    if (wasPushed) ++*pushed;
    if (owner->GetObjectType() == ovnTableRoot) {
      const ovnCStdVariant* f = owner->GetField(1);
      if (!f || f->IsNull()) return UDS_E_CATASTROPHIC;
      const int32_t t = f->VariantGetAs<int32_t>();
      if (owner->m_pChildRecords) {
        ovnCRecordDeque* seq = owner->m_pChildRecords->GetSequence(t + ovnObjectRootRefBase);
        if (seq) {
          // Only the first non-null record of the sequence is pushed. It lands on top of the owner
          // and so is handled before it.
          for (auto& r : *seq)
            if (r) {
              stack->Push(r);
              break;
            }
        }
      }
    } else if (!wasPushed && (flags & kWrite)) {
      // The owner is already in the walk, either finished or, in a cycle, still waiting below. One
      // without an id is written now, because EnforceConstraint copies no key while the owner's id
      // is 0.
      if (owner->GetOID() == 0) {
        const int32_t s = owner->InternalWriteP();
        if (s < 0) return s;
      }
      const int32_t s = owner->EnforceConstraint(current, e.key);
      if (s < 0) return s;
    }
  }
  return *pushed ? 0 : UDS_S_FALSE;
}

int32_t ovnCUDSRecord::RecordTreeDetour(int32_t flags, ovnCUDSRecordWriteStack** outStack) {
  ovnCUDSRecordPtr self(this);
  ovnCUDSObjectPtr<ovnCUDSRecordWriteStack> stack(new ovnCUDSRecordWriteStack());
  if (!stack) return UDS_E_INTERNAL;
  stack->Push(this);
  int32_t status = 0;
  while (stack->GetActiveCount() > 0) {
    // A record can be the top several times: once to push its owners, once to be written and push
    // its children, and a last time when nothing is added. Only a pass that leaves this count
    // unchanged pops it.
    const int32_t depth = stack->GetActiveCount();
    ovnCUDSRecordPtr current(stack->Top());
    if (!current) {
      status = UDS_E_INTERNAL;
      break;
    }
    int32_t pushed = 0;
    if (current->m_pBindInfo) {
      status = VisitOwners(stack, flags, current, &pushed);
      if (status < 0) break;
      status = 0;
    }
    if (pushed == 0) {
      if ((flags & kWrite) && !current->IsDeleted()) {
        status = current->InternalWriteP();
        if (status < 0) break;
        status = 0;
      }
      if (current->m_pChildRecords) {
        ovnCUDSObjectPtr<ovnCStackVisitor> visitor(
            new ovnCStackVisitor(current, stack, (flags & kWrite) != 0));
        if (!visitor) {
          status = UDS_E_INTERNAL;
          break;
        }
        if (!current->m_pChildRecords->Walk(visitor)) {
          status = visitor->GetStatus();
          if (status < 0) break;
        }
      }
    }
    if (stack->GetActiveCount() == depth) stack->Pop();
  }

  if (status >= 0) {
    const std::vector<ovnCUDSRecordPtr> walk = stack->GetWalkList();
    if (flags & kWrite) {
      for (const auto& r : walk) {
        r->m_bInWalk = false;
        if (!r->IsDeleted()) {
          // Stores records that changed after their first write, for instance through a key copied
          // in later. Stored, unmodified ones return at once.
          const int32_t s = r->InternalWriteP();
          if (s < 0) {
            status = s;
            break;
          }
        }
      }
      // The bindings go only once every record is stored: a write that
      // fails part way keeps its tree, so a retry can store it whole.
      if (status >= 0 && (flags & kDiscard))
        for (const auto& r : walk) r->InternalDiscard();
      if (status >= 0 && (flags & kDiscard)) {
        const std::vector<ovnCUDSRecordPtr> unbound = stack->GetUnboundList();
        for (const auto& r : unbound)
          if (r->HasDependencies()) r->Discard();
      }
    } else if (flags & kDiscard) {
      for (const auto& r : walk) {
        r->m_bInWalk = false;
        r->InternalDiscard();
      }
    }
  }
  if (status < 0) return status;
  if (outStack) *outStack = stack.Detach();
  return 0;
}
