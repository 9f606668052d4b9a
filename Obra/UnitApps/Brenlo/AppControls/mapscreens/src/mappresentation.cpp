// Map presentations and the merge rule of presentation lists.
#include "mapscreens/mappresentation.h"

#include "ce/wstr.h"

// Groups map images into presentations and keeps these in a list that merges new images as they
// arrive. The list asks its presentations from last to first whether they accept an image, and the
// answer makes it join one, be dropped as a duplicate or start a presentation of its own. A
// presentation copies its names, type and status from its first image, and later images are
// compared with those copies. Removing an image only takes it out of the group, while deleting
// also calls the image's own Delete. The comparison functions at the end order entries by
// category, provider or display name.
bool SameTextNoCase(const std::u16string& a, const std::u16string& b) {
  return a.size() == b.size() && _wcsicmp(a.c_str(), b.c_str()) == 0;
}

int32_t CMapPresentation::IsMarine() const {
  return m_images.empty() ? 0 : m_images.front()->IsMarine();
}

MapImagePtr CMapPresentation::GetImage(int32_t index) const {
  if (index < 0 || index >= GetImageCount()) return nullptr;
  return m_images[static_cast<size_t>(index)];
}

// Answers 0 for a path already in the group, 2 for an image that belongs here and 1 for one that
// does not. Only images of type kMapTypeImage can merge, and they need the same provider, ignoring
// case, and exactly the same product. The caller must pass a non-null image.
int32_t CMapPresentation::Accepts(const MapImagePtr& image) const {
  if (m_images.empty()) return 1;
  for (const MapImagePtr& m : m_images)
    if (SameTextNoCase(m->GetPath(), image->GetPath())) return 0;
  if (image->GetType() != kMapTypeImage || m_type != kMapTypeImage) return 1;
  // Without this test two images with no provider would count as having the same one and could be
  // merged.
  if (image->GetProvider().empty()) return 1;
  return SameTextNoCase(image->GetProvider(), m_provider) && image->GetProduct() == m_product ? 2
                                                                                              : 1;
}

// Refuses null and missing images and any type other than the first image's, so a group holds one
// type. It does not look for duplicates; Accepts does that beforehand.
bool CMapPresentation::AddImage(const MapImagePtr& image) {
  if (!image || image->GetStatus() == kMapMissing) return false;
  if (!m_images.empty() && image->GetType() != m_images.front()->GetType()) return false;
  m_images.push_back(image);
  if (m_images.size() == 1) TakeProperties(*image);
  return true;
}

void CMapPresentation::TakeProperties(const CMapImageI& m) {
  m_imageName = m.GetImageName();
  m_product = m.GetProduct();
  m_provider = m.GetProvider();
  m_vendorId = m.GetVendorId();
  m_type = m.GetType();
  m_status = m.GetStatus();
  m_displayName = !m_product.empty() ? m_product : m_imageName;
  // With neither product nor image name, the file name stands in without folder and last
  // extension: "\Maps\north.v2.img" becomes "north.v2".
  if (m_displayName.empty()) {
    const std::u16string path = m.GetPath();
    const size_t slash = path.rfind(u'\\');
    std::u16string file = slash == std::u16string::npos ? path : path.substr(slash + 1);
    const size_t dot = file.rfind(u'.');
    if (dot != std::u16string::npos) file.resize(dot);
    m_displayName = file;
  }
}

// The last image cannot be removed, so this never leaves an empty group. The image is only taken
// out of the group, not deleted.
bool CMapPresentation::RemoveImageAt(int32_t index) {
  if (index < 0 || index >= GetImageCount() || m_images.size() == 1) return false;
  m_images.erase(m_images.begin() + index);
  return true;
}

bool CMapPresentation::DeleteImageAt(int32_t index) {
  if (index < 0 || index >= GetImageCount() || m_images.size() == 1) return false;
  // The image leaves the group only if its own Delete succeeded; on failure the group stays
  // unchanged.
  if (!m_images[static_cast<size_t>(index)]->Delete()) return false;
  m_images.erase(m_images.begin() + index);
  return true;
}

bool CMapPresentation::DeleteImage(const MapImagePtr& image) {
  // Finds the image by pointer, so another object with the same path does not match.
  for (size_t i = 0; i < m_images.size(); ++i)
    if (m_images[i] == image) return DeleteImageAt(static_cast<int32_t>(i));
  return false;
}

// Unlike DeleteImageAt this empties the group whatever the single deletions return, and marks it
// missing.
void CMapPresentation::DeleteAll() {
  for (const MapImagePtr& m : m_images) m->Delete();
  m_images.clear();
  m_status = kMapMissing;
}

// Returns true if any image reported a change. An image answering 1 stays if it is the only one,
// and the group takes its new properties, or if its product and provider still equal the group's.
// Any other non-zero answer drops it.
bool CMapPresentation::Refresh() {
  bool changed = false;
  for (size_t i = 0; i < m_images.size();) {
    const int32_t r = m_images[i]->Refresh();
    if (r == 0) {
      ++i;
      continue;
    }
    changed = true;
    if (r == 1 && m_images.size() == 1) {
      TakeProperties(*m_images[i]);
      ++i;
    } else if (r == 1 && m_images[i]->GetProduct() == m_product &&
               m_images[i]->GetProvider() == m_provider) {
      ++i;
    } else {
      // The index stays put because the next image moves into this slot: when the second of three
      // is erased at 1, the third is looked at next, again at 1.
      m_images.erase(m_images.begin() + static_cast<std::ptrdiff_t>(i));
    }
  }
  return changed;
}

bool CMapPresentation::ContainsPath(const std::u16string& path) const {
  for (const MapImagePtr& m : m_images)
    if (SameTextNoCase(m->GetPath(), path)) return true;
  return false;
}

bool CMapPresentation::IsOnMediaRoot() const {
  for (const MapImagePtr& m : m_images)
    if (m->IsOnMediaRoot()) return true;
  return false;
}

MapPresentationEntry MapPresentationList::EntryAt(uint32_t index) const {
  return index < Count() ? (*m_entries)[index] : MapPresentationEntry{};
}

MapPresentationPtr MapPresentationList::PresentationAt(uint32_t index) const {
  return index < Count() ? (*m_entries)[index].presentation : nullptr;
}

void MapPresentationList::Append(bool selected, const MapPresentationPtr& presentation) {
  m_entries->push_back({selected, presentation});
}

void MapPresentationList::AddImage(const MapImagePtr& image) {
  if (!image) return;
  // The test comes before the decrement, so the unsigned index never wraps in the body: for two
  // entries it runs 1, 0.
  for (size_t i = m_entries->size(); i-- > 0;) {
    const MapPresentationPtr& p = (*m_entries)[i].presentation;
    if (!p) continue;
    const int32_t answer = p->Accepts(image);
    if (answer == 2) {
      p->AddImage(image);
      return;
    }
    if (answer == 0) return;
  }
  // Reached when every presentation answered 1. A missing image is refused by AddImage, so no
  // empty presentation enters the list.
  auto p = std::make_shared<CMapPresentation>();
  if (p->AddImage(image)) Append(false, p);
}

bool MapPresentationList::RemoveAt(uint32_t index) {
  if (index >= Count()) return false;
  m_entries->erase(m_entries->begin() + index);
  return true;
}

int32_t MapPresentationList::IndexOf(const MapPresentationPtr& presentation) const {
  for (size_t i = 0; i < m_entries->size(); ++i)
    if ((*m_entries)[i].presentation == presentation) return static_cast<int32_t>(i);
  return -1;
}

bool MapPresentationList::Remove(const MapPresentationPtr& presentation) {
  const int32_t i = IndexOf(presentation);
  return i >= 0 && RemoveAt(static_cast<uint32_t>(i));
}

MapPresentationPtr MapPresentationList::FindByPath(const std::u16string& path) const {
  for (const MapPresentationEntry& e : *m_entries)
    if (e.presentation && e.presentation->ContainsPath(path)) return e.presentation;
  return nullptr;
}

// The first match in list order wins. An empty product matches only presentations whose product is
// empty too.
MapPresentationPtr MapPresentationList::FindByProviderAndProduct(
    const std::u16string& provider, const std::u16string& product) const {
  for (const MapPresentationEntry& e : *m_entries)
    if (e.presentation && SameTextNoCase(e.presentation->GetProvider(), provider) &&
        SameTextNoCase(e.presentation->GetProduct(), product))
      return e.presentation;
  return nullptr;
}

int32_t MapPresentationList::CategoryRank(const MapPresentationEntry& entry) {
  const MapPresentationPtr& p = entry.presentation;
  if (!p) return 5;
  // Asked before the type, so a detail map whose first image is marine ranks 2 and not 1.
  if (p->IsMarine()) return 2;
  switch (p->GetType()) {
    case kMapTypeBase: return 0;
    case kMapTypeDetail: return 1;
    case kMapTypePoi: return 3;
    case kMapTypeMarine: return 2;
    case kMapTypeImage: return 4;
    default: return 5;
  }
}

// Entries of equal rank compare as neither less, so only a stable sort keeps their order.
bool MapPresentationList::LessByRank(const MapPresentationEntry& a, const MapPresentationEntry& b) {
  return CategoryRank(a) < CategoryRank(b);
}

namespace {
// An entry without a presentation counts as empty text and so sorts before any named provider.
std::u16string Provider(const MapPresentationEntry& e) {
  return e.presentation ? e.presentation->GetProvider() : std::u16string();
}
std::u16string DisplayName(const MapPresentationEntry& e) {
  return e.presentation ? e.presentation->GetDisplayName() : std::u16string();
}
}  // namespace

// std::u16string compares its code units in order, the shorter text first.
bool MapPresentationList::LessByProvider(const MapPresentationEntry& a,
                                         const MapPresentationEntry& b) {
  return Provider(a) < Provider(b);
}

bool MapPresentationList::LessByDisplayName(const MapPresentationEntry& a,
                                            const MapPresentationEntry& b) {
  return DisplayName(a) < DisplayName(b);
}
