/*
 * Reads what the test process holds on Linux from /proc/self: memory sizes from its status file,
 * threads and descriptors from its task and fd directories. It also switches glibc's allocator to
 * behaviour that keeps measurements comparable, and calls into the sanitizers' allocators only
 * when the build defines their macros.
 */
#include <algorithm>
#include <fstream>
#include <string>
#include <string_view>
#include <utility>

#include <dirent.h>
#include <malloc.h>
#include <unistd.h>

#include "process_probe.h"

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#include <cstddef>
// From the sanitizers' allocator interface (sanitizer/allocator_interface.h, which GCC does not
// install).
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#endif
#if defined(__SANITIZE_ADDRESS__)
extern "C" void __sanitizer_purge_allocator();
#endif

namespace vantorel::testing {

namespace {

// Takes the first line that is the field name followed at once by ':', so a longer field starting
// with the same letters never matches. For "VmRSS:   51200 kB", stol skips the spaces and stops at
// " kB", giving 51200; -1 when the field or file is missing.
long StatusKiB(std::string_view field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.starts_with(field) && line.size() > field.size() && line[field.size()] == ':') {
      return std::stol(line.substr(field.size() + 1));
    }
  }
  return -1;
}

// Entries of a directory, "." and ".." left out.
int EntryCount(const char* path) {
  DIR* dir = ::opendir(path);
  if (dir == nullptr) return -1;
  int count = 0;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view name = entry->d_name;
    if (name != "." && name != "..") ++count;
  }
  ::closedir(dir);
  return count;
}

}  // namespace

long ResidentKiB() { return StatusKiB("VmRSS"); }

long PeakResidentKiB() { return StatusKiB("VmHWM"); }

bool ResetPeakResident() {
  // Writing "5" resets the high-water mark; the stream's state after the flush tells whether
  // opening or writing was refused.
  std::ofstream refs("/proc/self/clear_refs");
  refs << "5";
  refs.flush();
  return static_cast<bool>(refs);
}

long HeapInUseKiB() {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  // Whole KiB, rounded down: 1500 bytes gives 1.
  return static_cast<long>(__sanitizer_get_current_allocated_bytes() / 1024);
#else
  return -1;
#endif
}

int ThreadCount() { return EntryCount("/proc/self/task"); }

std::vector<OpenFile> OpenFiles() {
  std::vector<OpenFile> files;
  DIR* dir = ::opendir("/proc/self/fd");
  if (dir == nullptr) return files;
  // The directory's own descriptor appears in the listing and is skipped so the count reflects
  // only other open files.
  const int own = ::dirfd(dir);
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    OpenFile file;
    file.fd = std::stoi(entry->d_name);
    if (file.fd == own) continue;
    // readlink writes no terminating null, so the returned length bounds the copy; longer targets
    // are cut to 256 bytes.
    char target[256];
    const std::string path = std::string("/proc/self/fd/") + entry->d_name;
    const ssize_t length = ::readlink(path.c_str(), target, sizeof target);
    // Closed since the directory was read.
    if (length <= 0) continue;
    file.target.assign(target, static_cast<std::size_t>(length));
    files.push_back(std::move(file));
  }
  ::closedir(dir);
  return files;
}

int OpenFileCount() { return static_cast<int>(OpenFiles().size()); }

int OpenSocketCount() {
  const std::vector<OpenFile> files = OpenFiles();
  return static_cast<int>(std::count_if(files.begin(), files.end(), [](const OpenFile& file) {
    return file.target.starts_with("socket:");
  }));
}

void ReleaseFreeMemory() {
#if defined(__SANITIZE_ADDRESS__)
  __sanitizer_purge_allocator();
#else
  ::malloc_trim(0);
#endif
}

void MapLargeBlocksAlone() {
  // Setting the threshold switches its raising off (mallopt(3), M_MMAP_THRESHOLD).
  ::mallopt(M_MMAP_THRESHOLD, 128 * 1024);
  ::mallopt(M_ARENA_MAX, 1);
}

std::string Sanitizer() {
#if defined(__SANITIZE_ADDRESS__)
  return "address";
#elif defined(__SANITIZE_THREAD__)
  return "thread";
#else
  return "";
#endif
}

}  // namespace vantorel::testing
