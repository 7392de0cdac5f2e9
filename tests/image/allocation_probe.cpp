#include "allocation_probe.h"

#include <atomic>

#if defined(__SANITIZE_ADDRESS__)
#define VANTOREL_ALLOCATIONS_VISIBLE 1
// From the sanitizers' allocator interface; GCC ships the function but not its header.
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*mallocHook)(const volatile void*,
                                                                            std::size_t),
                                                         void (*freeHook)(const volatile void*));
#else
#define VANTOREL_ALLOCATIONS_VISIBLE 0
#endif

namespace vantorel::testing {

namespace {

std::atomic<bool> armed{false};
std::atomic<std::size_t> largest{0};

[[maybe_unused]] void OnAllocation(const volatile void*, std::size_t size) {
  if (!armed.load(std::memory_order_relaxed)) return;
  std::size_t seen = largest.load(std::memory_order_relaxed);
  while (size > seen && !largest.compare_exchange_weak(seen, size, std::memory_order_relaxed)) {
  }
}

[[maybe_unused]] void OnFree(const volatile void*) {}

}  // namespace

AllocationProbe::AllocationProbe() {
#if VANTOREL_ALLOCATIONS_VISIBLE
  // Hooks cannot be removed, so they are installed once and switched by `armed`.
  [[maybe_unused]] static const int installed =
      __sanitizer_install_malloc_and_free_hooks(&OnAllocation, &OnFree);
#endif
  largest.store(0);
  armed.store(true);
}

AllocationProbe::~AllocationProbe() { armed.store(false); }

std::optional<std::size_t> AllocationProbe::Largest() const {
  if (!VANTOREL_ALLOCATIONS_VISIBLE) return std::nullopt;
  return largest.load();
}

}  // namespace vantorel::testing
