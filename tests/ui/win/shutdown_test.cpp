// Closing the window ends the process at once with exit code 0, whatever is still running, and
// releases the retrieval state on the way, once: the real start-up and shutdown, in a process of
// their own each time (this test program, run as the probe).
#include <chrono>
#include <string>

#include <windows.h>
#include <gtest/gtest.h>

namespace {

struct ChildRun {
  DWORD exitCode = 0;
  std::string output;
  std::chrono::milliseconds took{0};
};

// Runs this program with "--shutdown-probe situation"; one still running after 20 s is ended
// and fails.
ChildRun RunProbe(const std::string& situation) {
  wchar_t self[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::wstring command = L"\"" + std::wstring(self) + L"\" --shutdown-probe " +
                         std::wstring(situation.begin(), situation.end());

  SECURITY_ATTRIBUTES inherit{sizeof(inherit), nullptr, TRUE};
  HANDLE readEnd = nullptr;
  HANDLE writeEnd = nullptr;
  ChildRun run;
  run.exitCode = 0xDEAD;
  if (!CreatePipe(&readEnd, &writeEnd, &inherit, 0)) return run;
  SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdOutput = writeEnd;
  startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  PROCESS_INFORMATION process{};
  const auto started = std::chrono::steady_clock::now();
  const BOOL made = CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                   nullptr, &startup, &process);
  CloseHandle(writeEnd);
  if (!made) {
    CloseHandle(readEnd);
    return run;
  }
  if (WaitForSingleObject(process.hProcess, 20000) != WAIT_OBJECT_0) {
    TerminateProcess(process.hProcess, 0xDEAD);
    WaitForSingleObject(process.hProcess, INFINITE);
  }
  run.took = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now() - started);
  GetExitCodeProcess(process.hProcess, &run.exitCode);
  char buffer[256];
  DWORD read = 0;
  while (ReadFile(readEnd, buffer, sizeof(buffer), &read, nullptr) && read > 0) {
    run.output.append(buffer, read);
  }
  CloseHandle(readEnd);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return run;
}

class Shutdown : public ::testing::TestWithParam<const char*> {};

TEST_P(Shutdown, EndsAtOnceWithExitCodeZeroAndReleasesTheStateOnce) {
  for (int round = 0; round < 2; ++round) {
    const ChildRun outcome = RunProbe(GetParam());
    EXPECT_EQ(outcome.exitCode, 0u) << "round " << round;
    EXPECT_EQ(outcome.output, "released\n") << "round " << round;
    // Well before the waiting steps' 60-second timeout could end them.
    EXPECT_LT(outcome.took, std::chrono::seconds(15)) << "round " << round;
  }
}

INSTANTIATE_TEST_SUITE_P(Situations, Shutdown,
                         ::testing::Values("idle", "waiting-steps", "control-operation"),
                         [](const auto& param) {
                           std::string name = param.param;
                           std::erase(name, '-');
                           return name;
                         });

}  // namespace
