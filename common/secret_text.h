// Secret values (credential values, the viewer's file key) in memory that is
// overwritten with zeros before it is given back: every buffer the text ever
// used, also the ones it outgrew, and the text itself when it goes.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace vemtra {

// Overwrites `size` bytes at `data` with zeros in a way the compiler may not
// drop as a dead store.
inline void wipe_bytes(void* data, std::size_t size) {
  volatile unsigned char* p = static_cast<volatile unsigned char*>(data);
  for (std::size_t i = 0; i < size; ++i) p[i] = 0;
}

// Zeros the whole capacity of `text`, then empties it.
inline void wipe(std::string& text) {
  if (text.capacity() > 0) wipe_bytes(text.data(), text.capacity());
  text.clear();
}

// A standard allocator that zeros memory before freeing it.
template <typename T>
struct WipingAllocator {
  using value_type = T;
  WipingAllocator() = default;
  template <typename U>
  WipingAllocator(const WipingAllocator<U>&) noexcept {}  // NOLINT(google-explicit-constructor)
  T* allocate(std::size_t n) { return std::allocator<T>{}.allocate(n); }
  void deallocate(T* p, std::size_t n) noexcept {
    wipe_bytes(p, n * sizeof(T));
    std::allocator<T>{}.deallocate(p, n);
  }
  template <typename U>
  bool operator==(const WipingAllocator<U>&) const noexcept {
    return true;
  }
};

// A text that wipes itself. Copies are explicit and wipe themselves too; a
// moved-from text is left empty and wiped.
class SecretText {
 public:
  SecretText() = default;
  explicit SecretText(std::string_view text) : text_(text.begin(), text.end()) {}
  ~SecretText() { clear(); }

  SecretText(const SecretText& other) : text_(other.text_) {}
  SecretText& operator=(const SecretText& other) {
    if (this != &other) {
      clear();
      text_ = other.text_;
    }
    return *this;
  }
  SecretText(SecretText&& other) noexcept : SecretText(std::string_view(other.text_)) {
    other.clear();
  }
  SecretText& operator=(SecretText&& other) noexcept {
    if (this != &other) {
      clear();
      text_.assign(other.text_);
      other.clear();
    }
    return *this;
  }

  std::string_view view() const { return text_; }
  std::size_t size() const { return text_.size(); }
  bool operator==(std::string_view other) const { return view() == other; }

  // Zeros the text (the short-string buffer inside the object included) and empties it.
  void clear() {
    if (text_.capacity() > 0) wipe_bytes(text_.data(), text_.capacity());
    text_.clear();
  }

 private:
  std::basic_string<char, std::char_traits<char>, WipingAllocator<char>> text_;
};

}  // namespace vemtra
