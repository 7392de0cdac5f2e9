// Linux: the thread's own slice, set with sched_setattr. A kernel before 6.12 takes the call and
// keeps its usual slice.
#include <cerrno>
#include <cstdint>

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "web/short_turns.h"

namespace vantorel {
namespace {

// The kernel's sched_attr, which the C library does not declare.
struct SchedulingAttributes {
  std::uint32_t size = sizeof(SchedulingAttributes);
  std::uint32_t policy = 0;  // SCHED_OTHER
  std::uint64_t flags = 0;
  std::int32_t nice = 0;
  std::uint32_t priority = 0;
  std::uint64_t runtime = 0;  // for SCHED_OTHER: the slice, in nanoseconds
  std::uint64_t deadline = 0;
  std::uint64_t period = 0;
};

}  // namespace

void PreferShortTurns(bool shortTurns) {
  errno = 0;
  const int nice = ::getpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()));
  if (errno != 0) return;
  SchedulingAttributes attributes;
  attributes.nice = nice;
  attributes.runtime = shortTurns ? 100'000 : 0;  // 0: the kernel's usual slice
  ::syscall(SYS_sched_setattr, 0, &attributes, 0);
}

}  // namespace vantorel
