// A program run to its end with CreateProcessW. Its standard output is a pipe read as it fills,
// so that a program that writes much is not held up; the process handle says when it has ended.
#include <algorithm>
#include <string_view>

#include <windows.h>
#include <psapi.h>

#include "child_process.h"

namespace vantorel::testing {

namespace {

// Steps of the wait for the program's end, between which its output is read.
constexpr DWORD kPollMs = 2;

bool ToWide(std::string_view utf8, std::wstring& wide) {
  wide.clear();
  if (utf8.empty()) return true;
  const int size = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(),
                                       static_cast<int>(utf8.size()), nullptr, 0);
  if (size <= 0) return false;
  wide.resize(static_cast<std::size_t>(size));
  return MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(),
                             static_cast<int>(utf8.size()), wide.data(), size) == size;
}

// One argument of a command line, written so that the C runtime's parsing (and
// CommandLineToArgvW's) gives it back unchanged: in quotes when it is empty or holds a blank or a
// quote, where the backslashes before a quote, and at the end, are doubled.
void AppendArgument(const std::wstring& argument, std::wstring& command) {
  if (!command.empty()) command.push_back(L' ');
  if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
    command += argument;
    return;
  }
  command.push_back(L'"');
  std::size_t backslashes = 0;
  for (const wchar_t c : argument) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    command.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    backslashes = 0;
    command.push_back(c);
  }
  command.append(backslashes * 2, L'\\');
  command.push_back(L'"');
}

// What the pipe holds now, without waiting for more.
void ReadAvailable(HANDLE pipe, std::string& output) {
  for (;;) {
    DWORD available = 0;
    if (!PeekNamedPipe(pipe, nullptr, 0, nullptr, &available, nullptr) || available == 0) return;
    char buffer[4096];
    DWORD read = 0;
    if (!ReadFile(pipe, buffer, std::min<DWORD>(available, sizeof buffer), &read, nullptr) ||
        read == 0) {
      return;
    }
    output.append(buffer, read);
  }
}

// The process's peak working set so far; it only grows, so the last answer is the largest.
void NotePeak(HANDLE process, long& peakKiB) {
  PROCESS_MEMORY_COUNTERS counters{};
  counters.cb = sizeof counters;
  if (GetProcessMemoryInfo(process, &counters, sizeof counters)) {
    peakKiB = std::max(peakKiB, static_cast<long>(counters.PeakWorkingSetSize / 1024));
  }
}

}  // namespace

long long MonotonicNs() {
  static const long long frequency = [] {
    LARGE_INTEGER value{};
    QueryPerformanceFrequency(&value);
    return static_cast<long long>(value.QuadPart);
  }();
  LARGE_INTEGER now{};
  QueryPerformanceCounter(&now);
  const long long ticks = now.QuadPart;
  return ticks / frequency * 1000000000LL + ticks % frequency * 1000000000LL / frequency;
}

ChildRun RunChild(const std::vector<std::string>& arguments, std::chrono::milliseconds limit) {
  ChildRun run;
  if (arguments.empty()) return run;
  std::wstring program;
  if (!ToWide(arguments.front(), program) || program.empty()) return run;
  std::wstring command;
  for (const std::string& argument : arguments) {
    std::wstring wide;
    if (!ToWide(argument, wide)) return run;
    AppendArgument(wide, command);
  }

  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE readEnd = nullptr;
  HANDLE writeEnd = nullptr;
  if (!CreatePipe(&readEnd, &writeEnd, &inherit, 0)) return run;
  SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = writeEnd;
  startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  PROCESS_INFORMATION process{};

  run.startedNs = MonotonicNs();
  const auto start = std::chrono::steady_clock::now();
  const auto deadline = start + limit;
  // The program's path is given apart from the command line, so that it is taken as it is.
  const BOOL made = CreateProcessW(program.c_str(), command.data(), nullptr, nullptr, TRUE, 0,
                                   nullptr, nullptr, &startup, &process);
  CloseHandle(writeEnd);
  if (!made) {
    CloseHandle(readEnd);
    return run;
  }
  CloseHandle(process.hThread);

  bool inTime = true;
  for (;;) {
    const DWORD waited = WaitForSingleObject(process.hProcess, kPollMs);
    ReadAvailable(readEnd, run.output);
    NotePeak(process.hProcess, run.peakResidentKiB);
    if (waited == WAIT_OBJECT_0) break;
    if (waited != WAIT_TIMEOUT || std::chrono::steady_clock::now() >= deadline) {
      inTime = false;
      break;
    }
  }
  if (!inTime) {
    TerminateProcess(process.hProcess, 1);
    WaitForSingleObject(process.hProcess, INFINITE);
  }
  run.took = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now() - start);
  // What it wrote just before its end.
  ReadAvailable(readEnd, run.output);
  NotePeak(process.hProcess, run.peakResidentKiB);
  DWORD code = 0;
  if (inTime && GetExitCodeProcess(process.hProcess, &code)) run.exitCode = static_cast<int>(code);
  CloseHandle(readEnd);
  CloseHandle(process.hProcess);
  return run;
}

}  // namespace vantorel::testing
