// What the test process holds: resident memory and its peak, threads, open file descriptors.
// On Linux everything is read from /proc/self (process_probe_posix.cpp); Windows' counterparts
// are in process_probe_win.cpp.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace vantorel::testing {

// Resident set size and its high-water mark (VmRSS, VmHWM), in KiB; -1 when unreadable.
long ResidentKiB();
long PeakResidentKiB();
// Starts the high-water mark again from the present resident size (clear_refs, value 5). False
// when the kernel refuses.
bool ResetPeakResident();

// The heap in use as a sanitizer's allocator counts it, in KiB; -1 without a sanitizer.
long HeapInUseKiB();

// The process's threads (/proc/self/task) and open file descriptors (/proc/self/fd), all of them
// and the sockets among them.
int ThreadCount();
int OpenFileCount();
int OpenSocketCount();

// The process's open file descriptors with what each names ("socket:[INODE]", a path...), read
// from /proc/self/fd; the descriptor used to read them is left out. Other threads may open and
// close descriptors meanwhile: the list is what the directory showed as it was read. Empty on
// Windows, which has no such list.
struct OpenFile {
  int fd = -1;
  std::string target;
};
std::vector<OpenFile> OpenFiles();

// Hands memory that is free but still resident back to the system, so that a measurement counts
// what is in use: glibc keeps freed blocks of its arenas, and AddressSanitizer keeps freed blocks
// in quarantine. The thread sanitizer's allocator offers no such call.
void ReleaseFreeMemory();

// Makes glibc give every block of 128 KiB or more a mapping of its own, handed back to the
// system when the block is freed, for the rest of the process. By default glibc raises that
// threshold as large blocks come and go and then serves them from its arenas, which keep them
// resident once freed and hand them out again: a measurement would count memory an earlier
// test used, or miss memory this one needs. The sanitizers' allocators ignore it.
void MapLargeBlocksAlone();

// The sanitizer this build runs under, "" for none: resident sizes mean something else there.
std::string Sanitizer();

}  // namespace vantorel::testing
