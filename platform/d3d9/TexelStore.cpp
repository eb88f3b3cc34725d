#include "platform/d3d9/TexelStore.h"

#include <sys/mman.h>

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <utility>

namespace d3d9 {
namespace {

// From this size on, a store is its own mapping: below it the heap's zeroing is cheap.
constexpr std::size_t kMapFrom = std::size_t{1} << 20;

// The mapping of the last large store freed, and the frames presented since.
struct Kept {
  std::mutex mutex;
  void* data = nullptr;
  std::size_t size = 0;
  int presents = 0;
};
Kept& TheKept() {
  static Kept kept;
  return kept;
}

// The kept mapping when it has this size (then no longer kept), or null.
void* TakeKept(std::size_t bytes) {
  Kept& kept = TheKept();
  std::lock_guard lock(kept.mutex);
  if (!kept.data || kept.size != bytes) return nullptr;
  kept.size = 0;
  return std::exchange(kept.data, nullptr);
}

// Keeps a mapping in place of the one kept before.
void Keep(void* data, std::size_t bytes) {
  void* old = nullptr;
  std::size_t oldSize = 0;
  {
    Kept& kept = TheKept();
    std::lock_guard lock(kept.mutex);
    old = std::exchange(kept.data, data);
    oldSize = std::exchange(kept.size, bytes);
    kept.presents = 0;
  }
  if (old) munmap(old, oldSize);
}

}  // namespace

void TexelStore::AgeKeptMapping() {
  void* old = nullptr;
  std::size_t oldSize = 0;
  {
    Kept& kept = TheKept();
    std::lock_guard lock(kept.mutex);
    if (!kept.data || ++kept.presents < 2) return;
    old = std::exchange(kept.data, nullptr);
    oldSize = std::exchange(kept.size, 0);
  }
  munmap(old, oldSize);
}

void TexelStore::DropKeptMapping() {
  void* old = nullptr;
  std::size_t oldSize = 0;
  {
    Kept& kept = TheKept();
    std::lock_guard lock(kept.mutex);
    old = std::exchange(kept.data, nullptr);
    oldSize = std::exchange(kept.size, 0);
  }
  if (old) munmap(old, oldSize);
}

TexelStore::TexelStore(std::size_t bytes) : size_(bytes) {
  if (bytes == 0) return;
  if (bytes >= kMapFrom) {
    if (void* kept = TakeKept(bytes)) {
      std::memset(kept, 0, bytes);
      data_ = static_cast<std::uint8_t*>(kept);
      mapped_ = true;
      return;
    }
    void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) throw std::bad_alloc();
    // Fewer faults for the first writer; the kernel ignores this where it has no huge pages.
    madvise(p, bytes, MADV_HUGEPAGE);
    data_ = static_cast<std::uint8_t*>(p);
    mapped_ = true;
    return;
  }
  data_ = static_cast<std::uint8_t*>(std::calloc(bytes, 1));
  if (!data_) throw std::bad_alloc();
}

TexelStore::~TexelStore() {
  Free();
}

TexelStore::TexelStore(TexelStore&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      mapped_(std::exchange(other.mapped_, false)) {}

TexelStore& TexelStore::operator=(TexelStore&& other) noexcept {
  if (this != &other) {
    Free();
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
    mapped_ = std::exchange(other.mapped_, false);
  }
  return *this;
}

void TexelStore::Free() {
  if (mapped_)
    Keep(data_, size_);
  else
    std::free(data_);
  data_ = nullptr;
  size_ = 0;
  mapped_ = false;
}

}  // namespace d3d9
