#pragma once
// Whole-process benchmarks: a peer program run with its output thrown away.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <sstream>
#include <cstdio>
#include <string>
#include <vector>

extern char** environ;

namespace bench_spawn {

// The program's exit code, or -1 when it did not start or did not exit.
inline int RunQuiet(const std::vector<std::string>& args) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

// Runs the program with its output thrown away; false when it cannot start
// or fails. Raises *peakKiB to the child's peak resident set and adds the
// processor time of all its threads (user and system) to *cpuMs. Built with
// SORVEL_BENCH_MEASURE (the bench_measure launcher), the program is started
// through it, so its peak does not include this process's own memory.
inline bool RunMeasured(const std::vector<std::string>& args, long* peakKiB,
                        double* cpuMs = nullptr) {
  std::vector<std::string> command;
#ifdef SORVEL_BENCH_MEASURE
  command.push_back(SORVEL_BENCH_MEASURE);
#endif
  command.insert(command.end(), args.begin(), args.end());
  int report[2] = {-1, -1};
#ifdef SORVEL_BENCH_MEASURE
  if (pipe(report) != 0) return false;
#endif
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  if (report[1] >= 0) {
    // The read end may itself be descriptor 3: it is closed before the
    // write end takes that number.
    posix_spawn_file_actions_addclose(&actions, report[0]);
    posix_spawn_file_actions_adddup2(&actions, report[1], 3);
  }
  std::vector<char*> argv;
  for (const std::string& a : command) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (report[1] >= 0) close(report[1]);
  if (rc != 0) {
    if (report[0] >= 0) close(report[0]);
    return false;
  }
  std::string line;
  if (report[0] >= 0) {
    char buf[128];
    ssize_t n = 0;
    while ((n = read(report[0], buf, sizeof buf)) > 0) line.append(buf, static_cast<size_t>(n));
    close(report[0]);
  }
  int status = 0;
  struct rusage usage {};
  if (wait4(pid, &status, 0, &usage) != pid) return false;
  long peak = usage.ru_maxrss;
  auto ms = [](const timeval& t) { return t.tv_sec * 1000.0 + t.tv_usec / 1000.0; };
  double cpu = ms(usage.ru_utime) + ms(usage.ru_stime);
  if (report[0] >= 0 && std::sscanf(line.c_str(), "%ld %lf", &peak, &cpu) != 2) return false;
  *peakKiB = std::max(*peakKiB, peak);
  if (cpuMs) *cpuMs += cpu;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// sorvel-service on a free port of 127.0.0.1 with its data in `data`; pid 0
// when it did not start. The port is read from its first line.
struct Service {
  pid_t pid = 0;
  int port = 0;
};

inline Service StartService(const std::string& exe, const std::string& data) {
  Service out;
  int fds[2];
  if (pipe(fds) != 0) return out;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  std::string program = exe, dataDir = data;
  std::vector<char*> argv = {program.data(), const_cast<char*>("--port"), const_cast<char*>("0"),
                             const_cast<char*>("--data"), dataDir.data(), nullptr};
  if (posix_spawn(&out.pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) out.pid = 0;
  posix_spawn_file_actions_destroy(&actions);
  close(fds[1]);
  std::string line;
  char c;
  while (read(fds[0], &c, 1) == 1 && c != '\n') line += c;
  close(fds[0]);
  std::sscanf(line.c_str(), "listening 127.0.0.1:%d", &out.port);
  return out;
}

inline void StopService(Service& s) {
  if (s.pid <= 0) return;
  kill(s.pid, SIGTERM);
  waitpid(s.pid, nullptr, 0);
  s.pid = 0;
}

// A process's processor time (user and system) and its peak resident size so far.
inline void ProcUsage(pid_t pid, double* cpuMs, long* peakKiB) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  size_t close = text.rfind(')');
  std::istringstream rest(close == std::string::npos ? "" : text.substr(close + 2));
  std::string field;
  unsigned long long utime = 0, stime = 0;
  for (int i = 3; rest >> field; ++i) {
    if (i == 14) utime = std::stoull(field);
    if (i == 15) {
      stime = std::stoull(field);
      break;
    }
  }
  *cpuMs = static_cast<double>(utime + stime) * 1000.0 / static_cast<double>(sysconf(_SC_CLK_TCK));
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmHWM:", 0) == 0) *peakKiB = std::stol(line.substr(6));
}

// This process's processor time.
inline double SelfCpuMs() {
  struct rusage u {};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_utime.tv_sec * 1000.0 + u.ru_utime.tv_usec / 1000.0 + u.ru_stime.tv_sec * 1000.0 +
         u.ru_stime.tv_usec / 1000.0;
}

}  // namespace bench_spawn
