// Engine view object over a borrowed or owned view transform.
#include "kx/view/db_view.h"

#include <new>

// The copy gets a transform object of its own, even where the other view only borrowed its
// transform. A source without a transform returns early and gives a copy without one.
kxCDbView::kxCDbView(const kxCDbView& other) {
  if (other.transform_ == nullptr) return;
  // Out of memory leaves the copy without a transform; it then answers zeros.
  transform_ = new (std::nothrow) kxCViewTransform(*other.transform_);
  // The destructor deletes by this flag, so it must be set exactly when the allocation above
  // succeeded.
  owned_ = transform_ != nullptr ? 1 : 0;
}

// A borrowed transform is left alone here; whoever lent it must keep it alive as long as this view
// uses it.
kxCDbView::~kxCDbView() {
  if (owned_) delete transform_;
}

void kxCDbView::SetGrid(const double definition[4], const double extent[4]) {
  if (Usable()) transform_->SetGrid(definition, extent);
}

kxMapPoint kxCDbView::ScreenToMap(int32_t x, int32_t y) const {
  return Usable() ? transform_->ScreenToMap(x, y) : kxMapPoint{0, 0};
}

kxScreenPoint kxCDbView::MapToScreen(double X, double Y) const {
  return Usable() ? transform_->MapToScreen(X, Y) : kxScreenPoint{0, 0};
}

kxScreenPoint kxCDbView::GridToScreen(int32_t i, int32_t j) const {
  if (!Usable()) return {0, 0};
  // The fixed-point path needs both the integerPath switch and a nonzero shift; with either at 0
  // the point goes through GridToScreen.
  return transform_->UsesFixedPath() ? transform_->GridToScreenFixed(i, j)
                                     : transform_->GridToScreen(i, j);
}

int kxCDbView::GridToScreenArray(const int32_t points[], uint32_t count, int32_t out[]) const {
  return Usable() ? transform_->GridToScreenArray(points, count, out) : 0;
}

kxMapBox kxCDbView::ScreenRectToMapBox(int32_t left, int32_t top, int32_t right,
                                       int32_t bottom) const {
  return Usable() ? transform_->ScreenRectToMapBox(left, top, right, bottom) : kxMapBox{0, 0, 0, 0};
}

kxScreenRect kxCDbView::GridRectToScreen(int32_t i1, int32_t j1, int32_t i2, int32_t j2) const {
  return Usable() ? transform_->GridRectToScreen(i1, j1, i2, j2) : kxScreenRect{0, 0, 0, 0};
}

// This asks for a transform but not for Usable(), so it reads the stored field as it stands.
double kxCDbView::GetGroundScale() const { return transform_ ? transform_->groundScale : 0.0; }

double kxCDbView::GetRotationDegrees() const {
  return transform_ ? transform_->GetRotationDegrees() : 0.0;
}
