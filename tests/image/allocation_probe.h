// The largest single heap block asked for while a probe is armed, where the build can tell:
// AddressSanitizer reports every allocation to an installed hook. Other builds cannot see them.
#pragma once

#include <cstddef>
#include <optional>

namespace vantorel::testing {

class AllocationProbe {
 public:
  AllocationProbe();
  ~AllocationProbe();
  AllocationProbe(const AllocationProbe&) = delete;
  AllocationProbe& operator=(const AllocationProbe&) = delete;

  // In bytes, counting every thread; nullopt when allocations cannot be observed in this build.
  std::optional<std::size_t> Largest() const;
};

}  // namespace vantorel::testing
