// Lines of points and the segment and position helpers; see lineutil/ovncline.h.
#include "lineutil/ovncline.h"

#include <new>
#include <vector>

#include "ovnerrorlog.h"
#include "ovnroutepath.h"
#include "ovnsegidlist.h"
#include "kxdb/roadnetwork.h"

namespace {
// Keeps a line of points in one of three storages, named by m_nMode: an editable linked list, an
// array of positions, or an array of positions with a value. Convert flattens the list into one of
// the arrays and frees it, after which the editing methods refuse. GetPoint reads whichever
// storage the mode names, bounded by m_nCount, so methods that change the list must refresh that
// count. Serialize and Deserialize carry the points of list lines through a stream. The free
// functions at the end turn degrees into integers of 1e-5 degree and stream segment identifiers,
// positions and computed paths.
constexpr const char* kSource = "ovncline";
#define LINE_LOG(message) ovnErrorLogPost(kSource, __LINE__, (message))

// Refusing types other than 0 to 2 with null lets AddPoint fail and the copy constructor skip the
// point. The caller owns the clone.
ovnCLinePoint* CopyPoint(const ovnCLinePoint* p) {
  switch (p->GetType()) {
    case 0:
    case 1:
    case 2: return p->Clone();
    default: return nullptr;
  }
}

// Type 2 goes through the same cast as type 1 and yields the first of its values: a point made
// with 5 and 6 gives 5. Plain points give 0.
int32_t FirstValue(const ovnCLinePoint* p) {
  return p->GetType() == 1 || p->GetType() == 2
             ? static_cast<const ovnCLineDataPoint*>(p)->GetValue()
             : 0;
}
}  // namespace

ovnCLine::ovnCLine() = default;

// Deep copy of whichever storages the other line holds, so both lines can be edited and destroyed
// independently.
ovnCLine::ovnCLine(const ovnCLine& other) : ovnSerialObject(), m_nMode(other.m_nMode) {
  if (other.m_pList != nullptr) {
    m_pList = new ovnCLinkList();
    for (ovnLinkNode* n = other.m_pList->GetHead(); n != nullptr; n = n->m_pNext) {
      // The cast from link to Node works because the link is Node's first member; moving it would
      // break the casts in this class.
      ovnCLinePoint* copy = CopyPoint(reinterpret_cast<Node*>(n)->point);
      if (copy == nullptr) continue;
      m_pList->AddTail(&(new Node{{}, copy})->link);
    }
  }
  if (other.m_pPositions != nullptr) {
    m_pPositions = new kxPosition_t[other.m_nCount];
    for (int32_t i = 0; i < other.m_nCount; ++i) m_pPositions[i] = other.m_pPositions[i];
  }
  if (other.m_pValues != nullptr) {
    m_pValues = new ovnPositionValue_t[other.m_nCount];
    for (int32_t i = 0; i < other.m_nCount; ++i) m_pValues[i] = other.m_pValues[i];
  }
  // Points that CopyPoint refused are not in the new list, so a list line counts what was really
  // copied. Array lines take the other's count, which also sized the arrays above.
  m_nCount = m_nMode == LINKED_LIST && m_pList != nullptr ? m_pList->GetCount() : other.m_nCount;
}

ovnCLine::~ovnCLine() { FreeAll(); }

// Node has a plain pointer to its point, so the point is deleted separately. m_nCount is left
// alone, because Convert still needs it for the array.
void ovnCLine::FreeList() {
  if (m_pList == nullptr) return;
  while (ovnLinkNode* n = m_pList->RemoveHead()) {
    Node* node = reinterpret_cast<Node*>(n);
    delete node->point;
    delete node;
  }
  delete m_pList;
  m_pList = nullptr;
}

void ovnCLine::FreeAll() {
  FreeList();
  delete[] m_pPositions;
  m_pPositions = nullptr;
  delete[] m_pValues;
  m_pValues = nullptr;
  m_nCount = 0;
}

// The log macro expands here, so the logged line number is the same for each refused call; the
// message is what tells the callers apart.
bool ovnCLine::IsListMode(const char* message) const {
  if (m_nMode == LINKED_LIST) return true;
  LINE_LOG(message);
  return false;
}

// The pointer still belongs to the line and dies with RemovePoint, Convert or Deserialize. Array
// modes have no point objects and give null.
ovnCLinePoint* ovnCLine::GetPointObject(int32_t index) const {
  if (m_nMode != LINKED_LIST || m_pList == nullptr) return nullptr;
  ovnLinkNode* n = m_pList->GetAt(index);
  return n != nullptr ? reinterpret_cast<Node*>(n)->point : nullptr;
}

void ovnCLine::GetPosition(kxPosition_t* out, int32_t index) const {
  int32_t value = 0;
  GetPoint(out, &value, index);
}

// Both outputs are cleared first, so a bad index yields position (0, 0) and value 0, which looks
// the same as a real point there. List points are rounded on each read with the function Convert
// uses, so converting does not change the positions returned.
void ovnCLine::GetPoint(kxPosition_t* out, int32_t* value, int32_t index) const {
  *out = kxPosition_t(0, 0);
  *value = 0;
  if (index < 0 || index >= m_nCount) return;
  if (m_nMode == ARRAY && m_pPositions != nullptr) {
    *out = m_pPositions[index];
  } else if (m_nMode == ARRAY_WITH_VALUE && m_pValues != nullptr) {
    *out = kxPosition_t(m_pValues[index].lon, m_pValues[index].lat);
    *value = m_pValues[index].value;
  } else if (m_nMode == LINKED_LIST) {
    const ovnCLinePoint* p = GetPointObject(index);
    if (p == nullptr) return;
    *out =
        kxPosition_t(ovnRoundToPosition(p->GetLongitude()), ovnRoundToPosition(p->GetLatitude()));
    *value = FirstValue(p);
  }
}

// Stores a copy, so the caller keeps its point and may pass one from the stack. InsertPoint, by
// contrast, takes the object itself.
int32_t ovnCLine::AddPoint(const ovnCLinePoint* point) {
  if (!IsListMode("Mode is not LINKED_LIST. Failed in AddPoint")) return -1;
  if (point == nullptr) return -1;
  ovnCLinePoint* copy = CopyPoint(point);
  if (copy == nullptr) return -1;
  if (m_pList == nullptr) m_pList = new (std::nothrow) ovnCLinkList();
  Node* node = new (std::nothrow) Node{{}, copy};
  if (m_pList == nullptr || node == nullptr) {
    LINE_LOG("Allocation Failure");
    // Either allocation may have failed; deleting a null node is harmless, and deleting a node
    // does not free its point, so both are released.
    delete copy;
    delete node;
    return -1;
  }
  m_pList->AddTail(&node->link);
  m_nCount = m_pList->GetCount();
  return 0;
}

// Differs from AddPoint in calling Clone directly, without the type check, and in refusing
// silently when the mode is wrong.
int32_t ovnCLine::AppendClone(const ovnCLinePoint* point) {
  if (m_nMode != LINKED_LIST || point == nullptr) return -1;
  if (m_pList == nullptr) m_pList = new ovnCLinkList();
  m_pList->AddTail(&(new Node{{}, point->Clone()})->link);
  m_nCount = m_pList->GetCount();
  return 0;
}

// On success the line owns the point and will delete it, so it must come from new. An index equal
// to the count appends; on -1 ownership has not moved.
int32_t ovnCLine::InsertPoint(ovnCLinePoint* point, int32_t index) {
  if (!IsListMode("Mode is not LINKED_LIST. Failed in InsertPoint")) return -1;
  if (point == nullptr || point->GetType() < 0 || point->GetType() > 2) return -1;
  if (m_pList == nullptr) m_pList = new ovnCLinkList();
  Node* node = new Node{{}, point};
  if (m_pList->InsertAt(&node->link, index) != 0) {
    delete node;  // the caller keeps the point
    return -1;
  }
  m_nCount = m_pList->GetCount();
  return 0;
}

int32_t ovnCLine::RemovePoint(int32_t index) {
  if (!IsListMode("Mode is not LINKED_LIST. Failed in RemovePoint")) return -1;
  if (m_pList == nullptr) return -1;
  ovnLinkNode* n = m_pList->GetAt(index);
  // Unlinking comes before the deletes, so the list does not keep a link to freed memory.
  if (n == nullptr || m_pList->Remove(n) == nullptr) return -1;
  Node* node = reinterpret_cast<Node*>(n);
  delete node->point;
  delete node;
  m_nCount = m_pList->GetCount();
  return 0;
}

// Moves nodes without copying points, so pointers from GetPointObject stay valid. For 1, 2, 3 the
// first loop builds 3, 2, 1 in the temporary list, and the second moves them back in that order.
void ovnCLine::Reverse() {
  if (!IsListMode("Mode is not LINKED_LIST. Failed in Reverse")) return;
  if (m_pList == nullptr) return;
  ovnCLinkList reversed;
  while (ovnLinkNode* n = m_pList->RemoveHead()) reversed.AddHead(n);
  while (ovnLinkNode* n = reversed.RemoveHead()) m_pList->AddTail(n);
  m_nCount = m_pList->GetCount();
}

// One-way step from list to array. Asking for the current mode succeeds without work; asking an
// array line for another mode gives -1.
int32_t ovnCLine::Convert(int32_t mode) {
  if (mode == m_nMode) return 0;
  if (mode != ARRAY && mode != ARRAY_WITH_VALUE) {
    LINE_LOG("Invalid Line Mode in Convert.");
    return -1;
  }
  if (m_nMode != LINKED_LIST) return -1;  // only a list converts
  if (mode == ARRAY) {
    delete[] m_pPositions;
    m_pPositions = nullptr;
    // A line that has not received a point has no list yet and cannot be converted, whereas a list
    // emptied by RemovePoint converts to an array line with count 0.
    if (m_pList == nullptr) {
      LINE_LOG("Invalid point list.");
      return -1;
    }
    kxPosition_t* array = new kxPosition_t[m_nCount > 0 ? m_nCount : 1];
    ovnLinkNode* n = m_pList->GetHead();
    // The count drives the loop and the node follows, so a list shorter than the count ends in the
    // error branch instead of a null dereference.
    for (int32_t i = 0; i < m_nCount; ++i, n = n != nullptr ? n->m_pNext : nullptr) {
      if (n == nullptr || reinterpret_cast<Node*>(n)->point == nullptr) {
        LINE_LOG(n == nullptr ? "Invalid Node." : "Invalid Point.");
        delete[] array;
        return -1;
      }
      const ovnCLinePoint* p = reinterpret_cast<Node*>(n)->point;
      array[i] =
          kxPosition_t(ovnRoundToPosition(p->GetLongitude()), ovnRoundToPosition(p->GetLatitude()));
    }
    m_pPositions = array;
  } else {
    delete[] m_pValues;
    m_pValues = nullptr;
    if (m_pList == nullptr) return -1;
    ovnPositionValue_t* array = new ovnPositionValue_t[m_nCount > 0 ? m_nCount : 1];
    ovnLinkNode* n = m_pList->GetHead();
    for (int32_t i = 0; i < m_nCount; ++i, n = n != nullptr ? n->m_pNext : nullptr) {
      if (n == nullptr || reinterpret_cast<Node*>(n)->point == nullptr) {
        delete[] array;
        return -1;
      }
      const ovnCLinePoint* p = reinterpret_cast<Node*>(n)->point;
      array[i] = {ovnRoundToPosition(p->GetLongitude()), ovnRoundToPosition(p->GetLatitude()),
                  FirstValue(p)};
    }
    m_pValues = array;
  }
  const int32_t count = m_nCount;
  // The list goes only after the array is complete; the failure returns above leave the line in
  // list mode with its points.
  FreeList();
  m_nCount = count;
  m_nMode = mode;
  return 0;
}

// Type 0 points are written in full; types 1 and 2 write just their type word yet still count,
// since the reader consumes one type word per entry. Array lines write their mode and a zero
// count.
int32_t ovnCLine::Serialize(ovnCSerialStream& stream) const {
  const bool list = m_nMode == LINKED_LIST;
  stream << m_nMode << (list ? m_nCount : 0);
  if (!list || m_pList == nullptr) return 0;
  for (ovnLinkNode* n = m_pList->GetHead(); n != nullptr; n = n->m_pNext) {
    const ovnCLinePoint* p = reinterpret_cast<Node*>(n)->point;
    stream << p->GetType();
    if (p->GetType() != 0) continue;
    stream << int32_t{0} << p->GetLatitude() << p->GetLongitude() << p->GetNameLength();
    if (p->GetNameLength() > 0) stream.WriteBytes(p->GetName(), p->GetNameLength());
  }
  return 0;
}

// Replaces the line's content. A failure after the header keeps the points read so far and reports
// the stream's status; a mode other than list leaves an empty line in that mode.
int32_t ovnCLine::Deserialize(ovnCSerialStream& stream) {
  FreeAll();
  int32_t mode = LINKED_LIST, count = 0;
  stream >> mode >> count;
  if (stream.IsFailed()) return -1;
  m_nMode = mode;
  if (mode != LINKED_LIST || count == 0) return 0;
  m_pList = new ovnCLinkList();
  // A damaged count cannot run past the stream: every entry reads bytes.
  for (int32_t i = 0; i < count && !stream.IsFailed(); ++i) {
    int32_t type = -1;
    stream >> type;
    // Types other than 0 have no bytes after the type word, so skipping them keeps the reader
    // aligned with Serialize.
    if (stream.IsFailed() || type != 0) continue;
    int32_t again = 0;
    float lat = 0, lon = 0;
    uint16_t length = 0;
    stream >> again >> lat >> lon >> length;
    // The stored name has no terminator; the extra zero byte supplies it. Length 0 becomes a null
    // name.
    std::vector<char> name(static_cast<size_t>(length) + 1, 0);
    if (length > 0) stream.ReadBytes(name.data(), length);
    if (stream.IsFailed()) break;
    m_pList->AddTail(
        &(new Node{{}, new ovnCLinePoint(lat, lon, length > 0 ? name.data() : nullptr)})->link);
  }
  m_nCount = m_pList->GetCount();
  return stream.GetStatus();
}

int32_t ovnIsSamePosition(const kxPosition_t& a, const kxPosition_t& b) { return a == b ? 1 : 0; }

// The lookup's success is the whole answer; the attributes it fills are discarded.
int32_t ovnIsValidSegment(const kxSegID_t& seg, const kxCDbSession* db) {
  ovnSegmentAttr_t attr;
  return kxDbGetSegmentAttributes(db, &seg, &attr) == KX_DB_OK ? 1 : 0;
}

// The cast truncates toward zero, so negative fractions are lowered by one first: -1.5 becomes
// -2.5 and then -2. The value must fit in int64_t.
double ovnFloor(double x) {
  const double i = static_cast<double>(static_cast<int64_t>(x));
  if (x == i) return x;
  if (x > 0) return i;
  return static_cast<double>(static_cast<int64_t>(x - 1.0));
}

int32_t ovnRoundToPosition(double degrees) {
  const double f = ovnFloor(degrees * 100000.0 + 0.5);
  // The 0.1 only guards the truncation.
  return degrees >= 0 ? static_cast<int32_t>(f + 0.1) : static_cast<int32_t>(f - 0.1);
}

kxPosition_t ovnDegreesToPositionFlipped(double x, double y) {
  return kxPosition_t(ovnRoundToPosition(x), -ovnRoundToPosition(y));
}

void ovnPositionToDegreesFlipped(const kxPosition_t& position, double* x, double* y) {
  *x = static_cast<float>(position.x) * 1e-5f;
  *y = -(static_cast<float>(position.y) * 1e-5f);
}

int32_t ovnWriteSegID(const kxSegID_t& seg, ovnCSerialStream& stream) {
  uint8_t bytes[kxSegID_t::kSerialSize];
  seg.Save(bytes);
  stream.WriteBytes(bytes, sizeof(bytes));
  return 0;
}

// A short read leaves *seg unchanged and the result is still 0, so success must be judged from the
// stream. ovnReadPosition behaves the same way.
int32_t ovnReadSegID(kxSegID_t* seg, ovnCSerialStream& stream) {
  uint8_t bytes[kxSegID_t::kSerialSize];
  if (stream.ReadBytes(bytes, sizeof(bytes)) == 0) seg->Load(bytes);
  return 0;
}

int32_t ovnWritePosition(const kxPosition_t& position, ovnCSerialStream& stream) {
  uint8_t bytes[kxPosition_t::kSerialSize];
  position.Save(bytes);
  stream.WriteBytes(bytes, sizeof(bytes));
  return 0;
}

int32_t ovnReadPosition(kxPosition_t* position, ovnCSerialStream& stream) {
  uint8_t bytes[kxPosition_t::kSerialSize];
  if (stream.ReadBytes(bytes, sizeof(bytes)) == 0) position->Load(bytes);
  return 0;
}

// A missing holder or an empty path writes no bytes and no marker, yet returns 0.
int32_t ovnWritePath(const kxCPathMgrHolder* holder, ovnCSerialStream& stream) {
  if (holder == nullptr) return 0;
  const uint32_t size = holder->GetSerializedSize();
  if (size == 0) return 0;
  std::vector<uint8_t> bytes(size);
  if (holder->Serialize(bytes.data(), size) == 1)
    stream.WriteBytes(bytes.data(), static_cast<int32_t>(size));
  return 0;
}

int32_t ovnReadPath(kxCPathMgrHolder* holder, ovnCSerialStream& stream) {
  if (holder == nullptr) return -1;
  // Header: two end-point blocks and N; then N identifiers and the item count.
  std::vector<uint8_t> bytes(OVN_PATH_HEADER_SIZE);
  if (stream.ReadBytes(bytes.data(), OVN_PATH_HEADER_SIZE) != 0) return -1;
  const uint32_t n = ce::get_le32(bytes.data() + OVN_PATH_HEADER_SIZE - 4);
  // N sizes the next read, so it is limited to 1 through 65535 before use.
  if (n == 0 || n > 0xFFFFu) return -1;
  const size_t idBytes = static_cast<size_t>(n) * kxSegID_t::kSerialSize;
  // Checking what remains before growing the buffer keeps a damaged count from causing a large
  // allocation; the extra 4 bytes are the item count.
  if (static_cast<size_t>(stream.GetRemaining()) < idBytes + 4) return -1;
  bytes.resize(OVN_PATH_HEADER_SIZE + idBytes + 4);
  stream.ReadBytes(bytes.data() + OVN_PATH_HEADER_SIZE, static_cast<int32_t>(idBytes + 4));
  // Takes the low 16 bits of the four-byte count, so m is at most 65535.
  const uint32_t m = ce::get_le16(bytes.data() + OVN_PATH_HEADER_SIZE + idBytes);
  const size_t itemBytes = static_cast<size_t>(m) * OVN_PATH_ITEM_SIZE;
  if (static_cast<size_t>(stream.GetRemaining()) < itemBytes) return -1;
  const size_t head = bytes.size();
  bytes.resize(head + itemBytes);
  if (itemBytes > 0) stream.ReadBytes(bytes.data() + head, static_cast<int32_t>(itemBytes));
  return holder->Deserialize(bytes.data(), static_cast<uint32_t>(bytes.size())) == 1 ? 0 : -1;
}
