// Engine view object: a small handle through which the map view and the
// raster renderer reach a view transform. It borrows a transform or owns a
// private copy (a copied view always owns its own copy), and answers zeros
// when it has no valid transform. Belongs to its caller's thread.
#pragma once

#include <cstdint>

#include "kx/view/view_transform.h"

class kxCDbView {
 public:
  kxCDbView() = default;
  explicit kxCDbView(kxCViewTransform* borrowed) : transform_(borrowed) {}
  kxCDbView(const kxCDbView& other);
  kxCDbView& operator=(const kxCDbView&) = delete;
  virtual ~kxCDbView();

  void SetGrid(const double definition[4], const double extent[4]);
  kxMapPoint ScreenToMap(int32_t x, int32_t y) const;
  kxScreenPoint MapToScreen(double X, double Y) const;
  kxScreenPoint GridToScreen(int32_t i, int32_t j) const;
  int GridToScreenArray(const int32_t points[], uint32_t count, int32_t out[]) const;
  kxMapBox ScreenRectToMapBox(int32_t left, int32_t top, int32_t right, int32_t bottom) const;
  kxScreenRect GridRectToScreen(int32_t i1, int32_t j1, int32_t i2, int32_t j2) const;
  double GetGroundScale() const;
  double GetRotationDegrees() const;

  kxCViewTransform* Transform() const { return transform_; }
  bool Owned() const { return owned_ != 0; }

 private:
  bool Usable() const { return transform_ != nullptr && transform_->valid != 0; }
  kxCViewTransform* transform_ = nullptr;
  uint8_t owned_ = 0;
};
