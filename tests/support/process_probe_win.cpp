// What the test process holds, through Windows' own process information. Windows keeps a peak
// working set that cannot be reset, so the peak is sampled here instead, every millisecond
// from the first reset on: a growth that lasts less than that may go unseen.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <string_view>
#include <thread>

#include <winsock2.h>
#include <malloc.h>
#include <psapi.h>
#include <tlhelp32.h>
#include <winternl.h>

#include "process_probe.h"

namespace vantorel::testing {

namespace {

long WorkingSetKiB(bool peak) {
  PROCESS_MEMORY_COUNTERS counters{};
  counters.cb = sizeof counters;
  if (!GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters)) return -1;
  return static_cast<long>((peak ? counters.PeakWorkingSetSize : counters.WorkingSetSize) / 1024);
}

// The largest working set seen since the last reset, by a thread that lives as long as the
// process once started.
class PeakSampler {
 public:
  static PeakSampler& Instance() {
    static auto* const sampler = new PeakSampler;
    return *sampler;
  }
  void Reset() { peakKiB_.store(WorkingSetKiB(false)); }
  long Peak() const { return peakKiB_.load(); }

 private:
  PeakSampler() {
    Reset();
    std::thread([this] {
      for (;;) {
        const long now = WorkingSetKiB(false);
        long seen = peakKiB_.load();
        while (now > seen && !peakKiB_.compare_exchange_weak(seen, now)) {
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    }).detach();
  }
  std::atomic<long> peakKiB_{-1};
};

// Whether a reset has started the sampler; before that, Windows' own peak answers.
std::atomic<bool> sampling{false};

// Handles are multiples of four; a test process holds far fewer than this many.
constexpr std::uintptr_t kHandleValues = 1 << 16;

}  // namespace

long ResidentKiB() { return WorkingSetKiB(false); }

long PeakResidentKiB() {
  if (!sampling.load()) return WorkingSetKiB(true);
  // What the sampler may not have seen yet.
  return std::max(PeakSampler::Instance().Peak(), WorkingSetKiB(false));
}

bool ResetPeakResident() {
  PeakSampler::Instance().Reset();
  sampling.store(true);
  return true;
}

long HeapInUseKiB() { return -1; }

int ThreadCount() {
  const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return -1;
  const DWORD self = GetCurrentProcessId();
  int count = 0;
  THREADENTRY32 entry{};
  entry.dwSize = sizeof entry;
  for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry)) {
    if (entry.th32OwnerProcessID == self) ++count;
  }
  CloseHandle(snapshot);
  return count;
}

// Every handle of the type File: files, pipes, devices and sockets, what a POSIX process holds
// as file descriptors; not the events, threads and keys that the C library and Windows make and
// keep on their own.
int OpenFileCount() {
  int count = 0;
  for (std::uintptr_t value = 4; value < kHandleValues; value += 4) {
    alignas(8) unsigned char information[512];
    ULONG length = 0;
    if (NtQueryObject(reinterpret_cast<HANDLE>(value), ObjectTypeInformation, information,
                      sizeof information, &length) != 0) {
      continue;
    }
    const auto* type = reinterpret_cast<const PUBLIC_OBJECT_TYPE_INFORMATION*>(information);
    const std::wstring_view name(type->TypeName.Buffer, type->TypeName.Length / sizeof(wchar_t));
    if (name == L"File") ++count;
  }
  return count;
}

// Every handle value that answers as a socket.
int OpenSocketCount() {
  int count = 0;
  for (std::uintptr_t value = 4; value < kHandleValues; value += 4) {
    int type = 0;
    int length = sizeof type;
    if (getsockopt(static_cast<SOCKET>(value), SOL_SOCKET, SO_TYPE, reinterpret_cast<char*>(&type),
                   &length) == 0) {
      ++count;
    }
  }
  return count;
}

// Windows has no list of a process's handles by name.
std::vector<OpenFile> OpenFiles() { return {}; }

void ReleaseFreeMemory() { _heapmin(); }

// Windows' heap gives every block beyond its threshold (512 KiB on 64-bit Windows) a mapping of
// its own already, handed back when the block is freed.
void MapLargeBlocksAlone() {}

std::string Sanitizer() { return ""; }

}  // namespace vantorel::testing
