/*
 * Thin wrappers over the three standard file descriptors: terminal checks, the window width,
 * unbuffered writes through write_all, and a line reader that takes one byte at a time.
 */
#include "platform/terminal.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>

namespace platform {

namespace {

void write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = write(fd, bytes.data(), bytes.size());
    // An interrupted write is retried, and a partial write advances the view until every byte is
    // out. An error or a zero-byte write ends the loop silently.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    bytes.remove_prefix(std::size_t(n));
  }
}

}  // namespace

bool stdin_is_terminal() {
  return isatty(STDIN_FILENO) == 1;
}
bool stdout_is_terminal() {
  return isatty(STDOUT_FILENO) == 1;
}
bool stderr_is_terminal() {
  return isatty(STDERR_FILENO) == 1;
}

int terminal_width() {
  winsize size{};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
  return 80;
}

// Unbuffered writes: the messages of a run that ends on a fatal error must not stay in a buffer.
void write_stdout(std::string_view bytes) {
  write_all(STDOUT_FILENO, bytes);
}
void write_stderr(std::string_view bytes) {
  write_all(STDERR_FILENO, bytes);
}

std::optional<std::string> read_stdin_line() {
  std::string line;
  char c;
  for (;;) {
    // Reading one byte per call means nothing after the line break is taken from standard input.
    ssize_t n = read(STDIN_FILENO, &c, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // At end of input a partial last line is still returned. An empty line ending in a break
      // gives "", not nullopt.
      if (line.empty()) return std::nullopt;
      break;
    }
    if (c == '\n') break;
    line += c;
  }
  // One carriage return is dropped so that CRLF input reads the same as LF input.
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

}  // namespace platform
