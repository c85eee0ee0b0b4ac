// Runs one program and writes its peak resident set (KiB) and processor
// time (ms, user + system over all threads) to file descriptor 3.
//
// A child's ru_maxrss counts the memory of the process that spawned it (its
// page tables start as the parent's), so a benchmark that holds a large book
// or a parsed corpus would add its own size to every peer it measures. This
// launcher is small, so the program it starts is measured from a clean base,
// as from a shell.
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

extern char** environ;

int main(int argc, char** argv) {
  if (argc < 2) return 127;
  pid_t pid = 0;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addclose(&actions, 3);
  const int rc = posix_spawnp(&pid, argv[1], &actions, nullptr, argv + 1, environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return 127;
  int status = 0;
  struct rusage usage {};
  if (wait4(pid, &status, 0, &usage) != pid) return 127;
  auto ms = [](const timeval& t) { return t.tv_sec * 1000.0 + t.tv_usec / 1000.0; };
  dprintf(3, "%ld %.3f\n", usage.ru_maxrss, ms(usage.ru_utime) + ms(usage.ru_stime));
  return WIFEXITED(status) ? WEXITSTATUS(status) : 126;
}
