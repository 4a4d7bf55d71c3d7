// Runs one of the toolkit's programs as a user would and captures what it
// writes: standard output and standard error together, each on its own, or
// everything it shows on a terminal of a chosen size.
#ifndef TESTS_RUN_PROGRAM_H_
#define TESTS_RUN_PROGRAM_H_

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <utility>
#include <vector>

namespace e2e {

// The lines postello writes first, before anything else it says.
inline constexpr char kPostelloBanner[] =
    "Postello - Message Import Utility\n"
    "Posts text files as messages\n"
    "\n";

struct ProgramResult {
  int exit_code = -1;   // -1 when the program did not exit normally
  std::string output;   // standard output and standard error, interleaved
};

// Runs `bin` with `args` in directory `cwd`, standard input from /dev/null.
// With `max_file_size` of 0 or more, no file the program writes may grow
// beyond that many bytes (RLIMIT_FSIZE). SIGXFSZ keeps its default action
// of ending the program: the programs themselves have to turn the limit
// into a failed write, as on a full disk.
inline ProgramResult RunProgram(const std::string& bin,
                                const std::vector<std::string>& args,
                                const std::string& cwd,
                                long long max_file_size = -1) {
  ProgramResult result;
  int fds[2];
  if (pipe(fds) != 0) return result;
  pid_t pid = fork();
  if (pid < 0) {
    close(fds[0]);
    close(fds[1]);
    return result;
  }
  if (pid == 0) {
    dup2(fds[1], 1);
    dup2(fds[1], 2);
    close(fds[0]);
    close(fds[1]);
    int null_fd = open("/dev/null", 0);
    if (null_fd >= 0) dup2(null_fd, 0);
    if (chdir(cwd.c_str()) != 0) _exit(127);
    if (max_file_size >= 0) {
      struct rlimit limit;
      limit.rlim_cur = limit.rlim_max = static_cast<rlim_t>(max_file_size);
      signal(SIGXFSZ, SIG_DFL);
      if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(126);
    }
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(bin.c_str()));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(bin.c_str(), argv.data());
    _exit(127);
  }
  close(fds[1]);
  char buf[4096];
  for (;;) {
    ssize_t n = read(fds[0], buf, sizeof buf);
    if (n > 0) {
      result.output.append(buf, static_cast<size_t>(n));
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      break;
    }
  }
  close(fds[0]);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(status)) result.exit_code = WEXITSTATUS(status);
  return result;
}

// Ends a child: its exit status, or -1 when it did not exit normally.
inline int WaitExitCode(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The child's side after fork: standard input from /dev/null, directory,
// environment changes ("NAME=value" sets, "NAME" alone unsets), exec.
[[noreturn]] inline void ExecChild(const std::string& bin,
                                   const std::vector<std::string>& args,
                                   const std::string& cwd,
                                   const std::vector<std::string>& env) {
  int null_fd = open("/dev/null", O_RDONLY);
  if (null_fd >= 0) dup2(null_fd, 0);
  if (chdir(cwd.c_str()) != 0) _exit(127);
  for (const std::string& e : env) {
    size_t eq = e.find('=');
    if (eq == std::string::npos) {
      unsetenv(e.c_str());
    } else {
      setenv(e.substr(0, eq).c_str(), e.substr(eq + 1).c_str(), 1);
    }
  }
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(bin.c_str()));
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  execv(bin.c_str(), argv.data());
  _exit(127);
}

struct SplitResult {
  int exit_code = -1;
  std::string out;  // standard output
  std::string err;  // standard error
};

// Runs `bin` with standard output and standard error on separate pipes.
inline SplitResult RunProgramSplit(const std::string& bin,
                                   const std::vector<std::string>& args,
                                   const std::string& cwd,
                                   const std::vector<std::string>& env = {}) {
  SplitResult result;
  int out_fds[2], err_fds[2];
  if (pipe(out_fds) != 0) return result;
  if (pipe(err_fds) != 0) {
    close(out_fds[0]);
    close(out_fds[1]);
    return result;
  }
  pid_t pid = fork();
  if (pid == 0) {
    dup2(out_fds[1], 1);
    dup2(err_fds[1], 2);
    for (int fd : {out_fds[0], out_fds[1], err_fds[0], err_fds[1]}) close(fd);
    ExecChild(bin, args, cwd, env);
  }
  close(out_fds[1]);
  close(err_fds[1]);
  if (pid < 0) {
    close(out_fds[0]);
    close(err_fds[0]);
    return result;
  }
  struct pollfd fds[2] = {{out_fds[0], POLLIN, 0}, {err_fds[0], POLLIN, 0}};
  std::string* sinks[2] = {&result.out, &result.err};
  int open_count = 2;
  while (open_count > 0) {
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      char buf[4096];
      ssize_t n = read(fds[i].fd, buf, sizeof buf);
      if (n > 0) {
        sinks[i]->append(buf, static_cast<size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        close(fds[i].fd);
        fds[i].fd = -1;
        --open_count;
      }
    }
  }
  result.exit_code = WaitExitCode(pid);
  return result;
}

// Runs `bin` on a pseudo-terminal of `columns` x `rows` and returns
// everything it wrote there (standard output and standard error). With
// `max_file_size` of 0 or more, files are limited as RunProgram limits them.
inline ProgramResult RunOnTerminal(const std::string& bin,
                                   const std::vector<std::string>& args,
                                   const std::string& cwd, int columns, int rows,
                                   const std::vector<std::string>& env,
                                   long long max_file_size = -1) {
  ProgramResult result;
  struct winsize size {};
  size.ws_col = static_cast<unsigned short>(columns);
  size.ws_row = static_cast<unsigned short>(rows);
  int master = -1;
  pid_t pid = forkpty(&master, nullptr, nullptr, &size);
  if (pid < 0) return result;
  if (pid == 0) {
    if (max_file_size >= 0) {
      struct rlimit limit;
      limit.rlim_cur = limit.rlim_max = static_cast<rlim_t>(max_file_size);
      signal(SIGXFSZ, SIG_DFL);
      if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(126);
    }
    ExecChild(bin, args, cwd, env);
  }
  char buf[4096];
  for (;;) {
    ssize_t n = read(master, buf, sizeof buf);
    if (n > 0) {
      result.output.append(buf, static_cast<size_t>(n));
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      break;  // EIO once the child has closed the terminal
    }
  }
  close(master);
  result.exit_code = WaitExitCode(pid);
  return result;
}

// Runs `bin` as an ordinary user, to whom a file of mode 000 is closed:
// as it is when we are not root, else as uid and gid 65534 through
// setpriv. `ran` is false when that was impossible here (no setpriv, or no
// permission to change the user); the result is then meaningless.
inline ProgramResult RunProgramAsOrdinaryUser(const std::string& bin,
                                              const std::vector<std::string>& args,
                                              const std::string& cwd, bool* ran) {
  *ran = true;
  if (geteuid() != 0) return RunProgram(bin, args, cwd);
  std::vector<std::string> full = {"--reuid=65534", "--regid=65534",
                                   "--clear-groups", bin};
  full.insert(full.end(), args.begin(), args.end());
  ProgramResult result = RunProgram("/usr/bin/setpriv", full, cwd);
  if (result.exit_code == 127 || result.output.rfind("setpriv:", 0) == 0) {
    *ran = false;
  }
  return result;
}

}  // namespace e2e

#endif  // TESTS_RUN_PROGRAM_H_
