/*
 * Runs a program in a child process made by posix_spawn, with its standard output sent into a
 * pipe. The parent reads that pipe until end of file or the deadline. It then reaps the child with
 * wait4 to get the exit status and the largest resident size. startedNs uses the same clock as
 * MonotonicNs, while steady_clock measures the deadline and `took`.
 */
#include <cerrno>
#include <csignal>
#include <ctime>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "child_process.h"

extern char** environ;

namespace vantorel::testing {

long long MonotonicNs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

ChildRun RunChild(const std::vector<std::string>& arguments, std::chrono::milliseconds limit) {
  ChildRun run;
  if (arguments.empty()) return run;
  int out[2];
  // O_CLOEXEC keeps both pipe ends out of the spawned program; dup2 in the file actions gives it a
  // copy at descriptor 1 that is not close-on-exec.
  if (::pipe2(out, O_CLOEXEC) != 0) return run;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  // posix_spawn takes non-const char pointers, so the arguments are copied and the copies outlive
  // the call.
  std::vector<std::string> copies = arguments;
  std::vector<char*> argv;
  for (std::string& argument : copies)
    argv.push_back(argument.data());
  argv.push_back(nullptr);

  run.startedNs = MonotonicNs();
  const auto start = std::chrono::steady_clock::now();
  const auto deadline = start + limit;
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  if (spawned != 0) {
    ::close(out[0]);
    return run;
  }

  // The pipe closes when the program ends (or hands it on to a child of its own).
  bool inTime = true;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      inTime = false;
      break;
    }
    pollfd readable{out[0], POLLIN, 0};
    const int ready = ::poll(&readable, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno != EINTR) break;
    // A timeout (0) loops back to recompute `left` and leave at the deadline; EINTR is retried.
    if (ready <= 0) continue;
    char buffer[256];
    const ssize_t n = ::read(out[0], buffer, sizeof buffer);
    // 0 is end of file: every writer has closed the pipe.
    if (n <= 0) break;
    run.output.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(out[0]);

  // A program that closed its output may still be running: it has until the limit to end.
  int status = 0;
  rusage usage{};
  pid_t ended = 0;
  while (inTime && (ended = ::wait4(pid, &status, WNOHANG, &usage)) == 0) {
    if (std::chrono::steady_clock::now() >= deadline) {
      inTime = false;
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }
  if (!inTime) ::kill(pid, SIGKILL);
  // Skipped when WNOHANG already reaped the child; otherwise blocks, retrying on EINTR.
  while (ended != pid && (ended = ::wait4(pid, &status, 0, &usage)) < 0 && errno == EINTR) {
  }
  run.took = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now() - start);
  if (ended == pid) {
    run.peakResidentKiB = usage.ru_maxrss;
    // A signal or the limit leaves exitCode at -1.
    if (inTime && WIFEXITED(status)) run.exitCode = WEXITSTATUS(status);
  }
  return run;
}

}  // namespace vantorel::testing
