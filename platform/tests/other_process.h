// A second process for tests of locks and sharing modes: the body runs in a
// forked child and talks with the test over two pipes, one byte at a time,
// so that the test knows when the child holds what it should.
#ifndef PLATFORM_TESTS_OTHER_PROCESS_H_
#define PLATFORM_TESTS_OTHER_PROCESS_H_

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <string>

namespace platform_test {

class OtherProcess {
 public:
  // The child's side: Tell sends a byte to the test, Await blocks until the
  // test sends one (or goes away).
  class Channel {
   public:
    Channel(int in, int out) : in_(in), out_(out) {}
    void Tell(char c) {
      while (write(out_, &c, 1) < 0 && errno == EINTR) {
      }
    }
    void Await() {
      char c;
      while (read(in_, &c, 1) < 0 && errno == EINTR) {
      }
    }

   private:
    int in_, out_;
  };

  // Starts the child; the body's result becomes its exit code.
  explicit OtherProcess(const std::function<int(Channel&)>& body) {
    int to_child[2], to_parent[2];
    if (pipe(to_child) != 0) return;
    if (pipe(to_parent) != 0) {
      close(to_child[0]);
      close(to_child[1]);
      return;
    }
    pid_ = fork();
    if (pid_ == 0) {
      close(to_child[1]);
      close(to_parent[0]);
      Channel ch(to_child[0], to_parent[1]);
      _exit(body(ch));  // no test teardown in the child
    }
    close(to_child[0]);
    close(to_parent[1]);
    to_child_ = to_child[1];
    from_child_ = to_parent[0];
    if (pid_ < 0) {
      close(to_child_);
      close(from_child_);
      to_child_ = from_child_ = -1;
    }
  }

  ~OtherProcess() { Join(); }
  OtherProcess(const OtherProcess&) = delete;
  OtherProcess& operator=(const OtherProcess&) = delete;

  bool started() const { return pid_ > 0; }

  // Blocks for the child's next byte; false when the child is gone.
  bool Expect(char expected) {
    char c = 0;
    ssize_t n;
    do {
      n = read(from_child_, &c, 1);
    } while (n < 0 && errno == EINTR);
    return n == 1 && c == expected;
  }

  void Send(char c) {
    while (write(to_child_, &c, 1) < 0 && errno == EINTR) {
    }
  }

  // Lets a waiting child go on and waits for it to end; its exit code, or
  // -1 when it did not exit normally.
  int Join() {
    if (pid_ <= 0) return -1;
    close(to_child_);  // a child in Await sees the end and goes on
    close(from_child_);
    int status = 0;
    while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  pid_t pid_ = -1;
  int to_child_ = -1;
  int from_child_ = -1;
};

// Runs `check` where permission bits count: directly for an ordinary user,
// in a child that gives up root (to uid and gid 65534) when we are root.
// Returns what `check` returns; 125 when root could not be given up. The
// directories on the way must be open to others.
inline int RunUnprivileged(const std::function<int()>& check) {
  if (geteuid() != 0) return check();
  OtherProcess child([&](OtherProcess::Channel&) {
    if (setgid(65534) != 0 || setuid(65534) != 0 || geteuid() == 0) return 125;
    return check();
  });
  return child.Join();
}

}  // namespace platform_test

#endif  // PLATFORM_TESTS_OTHER_PROCESS_H_
