// The XML code's shared reference: one pointer to a heap holder of the
// object and a 32-bit use count. Copies count up; the last release deletes
// the object (through its virtual destructor) and the holder. Not
// thread-safe: a parse or a write runs on one thread.
#pragma once

#include <cstdint>
#include <new>

template <class T>
class XmlRef {
 public:
  XmlRef() = default;
  // Takes ownership of `object`; null when the holder cannot be allocated
  // (the object is then deleted).
  static XmlRef Make(T* object) {
    XmlRef r;
    if (!object) return r;
    r.holder_ = new (std::nothrow) Holder{object, 1};
    if (!r.holder_) delete object;
    return r;
  }
  XmlRef(const XmlRef& other) : holder_(other.holder_) {
    if (holder_) ++holder_->uses;
  }
  XmlRef& operator=(const XmlRef& other) {
    if (this != &other) {
      if (other.holder_) ++other.holder_->uses;
      Release();
      holder_ = other.holder_;
    }
    return *this;
  }
  XmlRef(XmlRef&& other) noexcept : holder_(other.holder_) { other.holder_ = nullptr; }
  XmlRef& operator=(XmlRef&& other) noexcept {
    if (this != &other) {
      Release();
      holder_ = other.holder_;
      other.holder_ = nullptr;
    }
    return *this;
  }
  ~XmlRef() { Release(); }

  void Release() {
    Holder* h = holder_;
    holder_ = nullptr;
    if (h && --h->uses == 0) {
      delete h->object;
      delete h;
    }
  }
  T* get() const { return holder_ ? holder_->object : nullptr; }
  T* operator->() const { return get(); }
  explicit operator bool() const { return get() != nullptr; }
  uint32_t UseCount() const { return holder_ ? holder_->uses : 0; }

 private:
  struct Holder {
    T* object;
    uint32_t uses;
  };
  Holder* holder_ = nullptr;
};
