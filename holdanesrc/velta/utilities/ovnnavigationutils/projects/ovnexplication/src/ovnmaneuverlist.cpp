/*
 * Keeps heap nodes in an intrusive chain and gives out maneuvers by position, as deep copies or as
 * pointers to the stored ones. Lookups by index check the size first, then take the lock again to
 * find the node. Clear frees the nodes and the destination texts and is also the first step of
 * destruction. Writing passes each maneuver through one scratch element, and reading gathers the
 * whole form in temporaries before it touches the list.
 */
#include "explication/ovnmaneuverlist.h"

#include <cstring>
#include <memory>
#include <vector>

#include "ce/debug.h"
#include "ovnerrorlog.h"
#include "ovnguidancerecords.h"
#include "ovnosabstraction.h"

namespace {

void Debug(int32_t line, const char* message) {
  if ((ovnDebugZoneMask & OVN_ZONE_MANEUVER_LIST) == 0) return;
  NKDbgPrintfW(u"%S Ln:%d\r\n-->", "ovncmaneuverlist", line);
  NKDbgPrintfW(u"%S", message);
  NKDbgPrintfW(u"\r\n\n");
}

#define ML_DEBUG(message) Debug(__LINE__, (message))

void Replace(char*& field, const char* text) {
  char* copy = ovnrecords_detail::DupText(text);
  delete[] field;
  field = copy;
}

void FreeNode(ovnCManeuverList::Node* node) {
  delete node->pManListElement;
  delete node;
}

}  // namespace

ovnCManeuverList::ovnCManeuverList() { Init(kDefaultMaxSize); }

ovnCManeuverList::ovnCManeuverList(const int32_t* maxSize) {
  Init(maxSize != nullptr ? *maxSize : kDefaultMaxSize);
}

void ovnCManeuverList::Init(int32_t maxSize) {
  m_nMaxSize = maxSize;
  m_pManeuverList = new ovnCLinkList();
  m_DataCS = new CRITICAL_SECTION;
  // Without a lock the object works only in part: GetSize reports 0 and lookups by index fail,
  // while AddManeuver and IsEmpty still use the chain.
  if (ovnInitCS(m_DataCS) != 0) {
    delete m_DataCS;
    m_DataCS = nullptr;
    ML_DEBUG("Failed to get new ovnCSHandle");
  }
}

ovnCManeuverList::~ovnCManeuverList() {
  Clear();
  delete m_pManeuverList;
  if (m_DataCS != nullptr) {
    ovnDeleteCS(m_DataCS);
    delete m_DataCS;
  }
}

ovnCManeuverList::Node* ovnCManeuverList::NodeAt(uint32_t index) const {
  // GetAt takes a signed index, so 0x80000000 and above would turn negative. The cast below needs
  // `link` to stay the first member of Node.
  if (index > 0x7FFFFFFFu) return nullptr;
  return reinterpret_cast<Node*>(m_pManeuverList->GetAt(static_cast<int32_t>(index)));
}

uint32_t ovnCManeuverList::GetSize() {
  if (m_pManeuverList == nullptr) {
    ML_DEBUG("Null m_pManeuverList");
    return 0;
  }
  if (m_DataCS == nullptr) {
    ML_DEBUG("Null m_DataCS");
    return 0;
  }
  ovnEnterCS(m_DataCS);
  const uint32_t n = static_cast<uint32_t>(m_pManeuverList->GetCount());
  ovnLeaveCS(m_DataCS);
  return n;
}

int32_t ovnCManeuverList::IsEmpty() const {
  return m_pManeuverList == nullptr || m_pManeuverList->GetCount() == 0 ? 1 : 0;
}

int32_t ovnCManeuverList::GetManeuver(ovnCManListElement* maneuver, uint32_t index) {
  if (maneuver == nullptr) {
    ML_DEBUG("Invalid input");
    return -1;
  }
  if (m_pManeuverList == nullptr) {
    ML_DEBUG("Null m_pManeuverList");
    return -1;
  }
  if (m_DataCS == nullptr) {
    ML_DEBUG("Null m_DataCS");
    return -1;
  }
  if (index >= GetSize()) {
    if (index != 0xFFFFFFFFu) ML_DEBUG("Bad Index");
    return -1;
  }
  // The lock covers the search only. The copy is made after its release, so the node must not be
  // removed by another thread meanwhile.
  ovnEnterCS(m_DataCS);
  Node* node = NodeAt(index);
  ovnLeaveCS(m_DataCS);
  // From here on a failure leaves the caller's maneuver empty; the earlier ones leave it
  // untouched.
  maneuver->Clear();
  if (node == nullptr) {
    ML_DEBUG("Failed to Retrieve pNode");
    return -1;
  }
  *maneuver = *node->pManListElement;
  return 0;
}

// The maneuver stays the list's property, and the pointer is valid until its node is removed or
// the list is cleared.
ovnCManListElement* ovnCManeuverList::GetManeuverPtr(uint32_t index) {
  if (m_pManeuverList == nullptr) {
    ML_DEBUG("Null m_pManeuverList");
    return nullptr;
  }
  if (m_DataCS == nullptr) {
    ML_DEBUG("Null m_DataCS");
    return nullptr;
  }
  if (index >= GetSize()) return nullptr;
  ovnEnterCS(m_DataCS);
  Node* node = NodeAt(index);
  ovnLeaveCS(m_DataCS);
  return node != nullptr ? node->pManListElement : nullptr;
}

int32_t ovnCManeuverList::AddManeuver(const ovnCManListElement& maneuver) {
  if (m_pManeuverList == nullptr) {
    ML_DEBUG("Null m_pManeuverList");
    return -1;
  }
  auto* node = new Node{{}, new ovnCManListElement(maneuver)};
  m_pManeuverList->AddTail(&node->link);
  return 0;
}

// The list later frees node and element with delete, so both must come from new. On -1 the node
// still belongs to the caller.
int32_t ovnCManeuverList::AddManeuverNodeAtHead(Node* node) {
  if (m_pManeuverList == nullptr) {
    ML_DEBUG("Null m_pManeuverList");
    return -1;
  }
  if (node == nullptr) return -1;
  m_pManeuverList->AddHead(&node->link);
  return 0;
}

int32_t ovnCManeuverList::RemoveManeuver(uint32_t index) {
  if (m_pManeuverList == nullptr) {
    ML_DEBUG("Null m_pManeuverList");
    return -1;
  }
  // An index without a node also returns 0. The node is freed only once the chain has let it go.
  Node* node = NodeAt(index);
  if (node != nullptr && m_pManeuverList->Remove(&node->link) != nullptr) FreeNode(node);
  return 0;
}

int32_t ovnCManeuverList::Clear() {
  if (m_pManeuverList == nullptr) {
    ML_DEBUG("Null m_pManeuverList");
    return 0;
  }
  while (ovnLinkNode* link = m_pManeuverList->RemoveHead()) FreeNode(reinterpret_cast<Node*>(link));
  for (char** text : {&m_pDestHouseNumber, &m_pDestPOIName, &m_pDestPOIPhoneme, &m_pDestRoadName,
                      &m_pDestRoadPhoneme}) {
    delete[] * text;
    *text = nullptr;
  }
  return 0;
}

int32_t ovnCManeuverList::SetDestRoadName(const char* text) {
  if (text == nullptr) return -1;
  Replace(m_pDestRoadName, text);
  return 0;
}

int32_t ovnCManeuverList::SetDestRoadPhoneme(const char* text) {
  if (text == nullptr) return -1;
  Replace(m_pDestRoadPhoneme, text);
  return 0;
}

int32_t ovnCManeuverList::SetDestPOI(const char* houseNumber, const char* poiName,
                                     const char* poiPhoneme) {
  // Unlike in the road setters, null is not refused: all three fields are replaced together, so no
  // text of an earlier destination remains.
  Replace(m_pDestHouseNumber, houseNumber);
  Replace(m_pDestPOIName, poiName);
  Replace(m_pDestPOIPhoneme, poiPhoneme);
  return 0;
}

// The pointers go stale when the matching setter or Clear runs.
ovnDestInfo_t ovnCManeuverList::GetDestInfo() const {
  return {m_pDestHouseNumber, m_pDestPOIName, m_pDestPOIPhoneme, m_pDestRoadName,
          m_pDestRoadPhoneme};
}

int32_t ovnCManeuverList::Serialize(ovnCSerialStream& s) {
  const uint32_t n = GetSize();
  s << m_nMaxSize << static_cast<int32_t>(n);
  ovnCManListElement scratch;
  for (uint32_t i = 0; i < n; ++i) {
    if (GetManeuver(&scratch, i) != 0) return -1;
    scratch.Serialize(s);
  }
  return 0;
}

int32_t ovnCManeuverList::Deserialize(ovnCSerialStream& s) {
  int32_t maxSize = 0, n = 0;
  s >> maxSize >> n;
  // A count larger than the bytes left can carry is refused before any maneuver is read.
  if (s.IsFailed() || n < 0 || n > s.GetRemaining() / ovnCManListElement::kFixedSerialSize)
    return -1;
  std::vector<std::unique_ptr<ovnCManListElement>> read;
  for (int32_t i = 0; i < n; ++i) {
    auto m = std::make_unique<ovnCManListElement>();
    if (m->Deserialize(s) != 0) return -1;
    read.push_back(std::move(m));
  }
  // Reached only when every maneuver was read, so a damaged form leaves the maximum size unchanged
  // too. AddManeuver stores copies; the temporaries end with `read`.
  m_nMaxSize = maxSize;
  for (const auto& m : read) {
    if (AddManeuver(*m) != 0) return -1;
  }
  return 0;
}
