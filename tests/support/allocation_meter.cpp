#include "tests/support/allocation_meter.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <new>

namespace qvchart::testing_support {
namespace {

std::atomic<std::size_t> held{0};
std::atomic<std::size_t> peak{0};

// Each block carries its size in front of it, as far ahead as the default
// new's alignment keeps the block aligned.
constexpr std::size_t header = __STDCPP_DEFAULT_NEW_ALIGNMENT__;

void* allocate(std::size_t size) noexcept {
  void* block = std::malloc(size + header);
  if (block == nullptr) {
    return nullptr;
  }
  *static_cast<std::size_t*>(block) = size;
  const std::size_t now = held.fetch_add(size) + size;
  std::size_t seen = peak.load();
  while (now > seen && !peak.compare_exchange_weak(seen, now)) {
  }
  return static_cast<char*>(block) + header;
}

void release(void* pointer) noexcept {
  if (pointer == nullptr) {
    return;
  }
  void* block = static_cast<char*>(pointer) - header;
  held.fetch_sub(*static_cast<std::size_t*>(block));
  std::free(block);
}

}  // namespace

AllocationMeter::AllocationMeter() : start_(held.load()) {
  peak.store(start_);
}

std::size_t AllocationMeter::peakBytes() const {
  return peak.load() - std::min(start_, peak.load());
}

}  // namespace qvchart::testing_support

void* operator new(std::size_t size) {
  void* pointer = qvchart::testing_support::allocate(size);
  if (pointer == nullptr) {
    throw std::bad_alloc();
  }
  return pointer;
}

void* operator new[](std::size_t size) {
  return operator new(size);
}

void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  return qvchart::testing_support::allocate(size);
}

void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  return qvchart::testing_support::allocate(size);
}

void operator delete(void* pointer) noexcept {
  qvchart::testing_support::release(pointer);
}

void operator delete[](void* pointer) noexcept {
  qvchart::testing_support::release(pointer);
}

void operator delete(void* pointer, std::size_t) noexcept {
  qvchart::testing_support::release(pointer);
}

void operator delete[](void* pointer, std::size_t) noexcept {
  qvchart::testing_support::release(pointer);
}

void operator delete(void* pointer, const std::nothrow_t&) noexcept {
  qvchart::testing_support::release(pointer);
}

void operator delete[](void* pointer, const std::nothrow_t&) noexcept {
  qvchart::testing_support::release(pointer);
}
