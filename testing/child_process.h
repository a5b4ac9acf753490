// Test support: work done by a second process, to see files, locks and tables the way another
// user of them does. Header-only; for tests only. The child ends with _exit, so it never runs the
// test framework's or the parent's clean-up.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

namespace test_support {

// Runs `body` in a child process and answers the code it returned; 98 when it threw, 99 when the
// child did not end normally.
template <typename Body>
int in_child(Body body) {
  pid_t pid = fork();
  if (pid == 0) {
    int code = 98;
    try {
      code = body();
    } catch (...) {
    }
    _exit(code);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 99;
}

// A child process that runs `take` (open a table, lock a range) and keeps what it took until
// release() or the end of the scope. The constructor returns once `take` has run (or failed:
// what it would have held is then simply not held).
class HoldingChild {
 public:
  template <typename Take>
  explicit HoldingChild(Take take) {
    int ready[2];
    if (pipe(ready) != 0) return;
    if (pipe(done_) == 0) pid_ = fork();
    if (pid_ == 0) {
      try {
        take();
      } catch (...) {
        _exit(98);  // the parent's wait ends with the pipe
      }
      char c = 1;
      (void)!write(ready[1], &c, 1);
      (void)!read(done_[0], &c, 1);
      _exit(0);
    }
    // The parent's write end is closed first, so that a child that dies in `take` ends the wait.
    close(ready[1]);
    char c;
    if (pid_ > 0) (void)!read(ready[0], &c, 1);
    close(ready[0]);
  }
  ~HoldingChild() { release(); }
  HoldingChild(const HoldingChild&) = delete;
  HoldingChild& operator=(const HoldingChild&) = delete;

  // False when the child could not be started.
  bool running() const { return pid_ > 0; }

  // Lets the child end and waits for it.
  void release() {
    if (pid_ > 0) {
      char c = 1;
      (void)!write(done_[1], &c, 1);
      waitpid(pid_, nullptr, 0);
      pid_ = -1;
    }
    for (int& fd : done_) {
      if (fd >= 0) close(fd);
      fd = -1;
    }
  }

 private:
  int done_[2] = {-1, -1};
  pid_t pid_ = -1;
};

}  // namespace test_support
