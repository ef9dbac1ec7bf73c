// Forked runs of site-layer code with their output collected.
#include "child_run.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

ChildRun RunInChild(const std::function<void()>& body,
                    const std::map<std::string, std::string>& env, const std::string& cwd) {
  int fds[2];
  if (pipe(fds) != 0) return {"", -1};
  // Flushing before the fork keeps text already buffered in the parent from being written a second
  // time by the child's copy of the buffer.
  std::fflush(stdout);
  pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    dup2(fds[1], STDOUT_FILENO);
    close(fds[1]);
    clearenv();
    for (const auto& [name, value] : env) setenv(name.c_str(), value.c_str(), 1);
    // If the working directory cannot be changed, the child ends with status 99 before the body
    // runs.
    if (!cwd.empty() && chdir(cwd.c_str()) != 0) _exit(99);
    body();
    std::fflush(stdout);
    _exit(0);
  }
  close(fds[1]);
  ChildRun run{"", -1};
  char buffer[4096];
  ssize_t n;
  while ((n = read(fds[0], buffer, sizeof buffer)) > 0) run.out.append(buffer, n);
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (WIFEXITED(status)) run.status = WEXITSTATUS(status);
  return run;
}
