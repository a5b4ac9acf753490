/*
 * Finds the running executable and the current folder, splits Windows-style command lines, and
 * runs a program to its end. run_hidden_and_wait splits the line and resolves the working folder
 * and program name case-insensitively in the parent, then forks; the child changes folder, reads
 * standard input from /dev/null and execs. A close-on-exec pipe carries the errno of a failed
 * chdir or exec back to the parent. The parent then waits for the child and reports that failure,
 * the exit code or the signal that ended it.
 */
#include "platform/process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

#include "platform/os_error.h"
#include "platform/path_lookup.h"

namespace platform {

namespace {

bool is_blank(char c) {
  return c == ' ' || c == '\t';
}

// Checks only that the path names a regular file; missing execute permission shows up later as the
// exec error.
bool is_executable_file(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string join(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  if (folder.back() == '/') return folder + name;
  return folder + "/" + name;
}

// The file to execute for the program name of a command line, or "" to let the search path decide.
std::string locate_program(const std::string& name, const std::string& folder) {
  std::string native = native_separators(name);
  // A name with a separator is taken as a path, absolute or relative to the working folder, and is
  // never searched on PATH.
  if (native.find('/') != std::string::npos) {
    if (native.front() == '/') return resolve_path(native);
    return resolve_path(join(folder.empty() ? current_folder() : folder, native));
  }
  // A bare name is used from the working folder only when a regular file of that name is there.
  std::string here = resolve_path(join(folder.empty() ? current_folder() : folder, native));
  if (is_executable_file(here)) return here;
  return {};
}

// Writes all of a small buffer to a pipe, retrying on interruption; the child's only report.
void write_fully(int fd, const void* data, std::size_t size) {
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    ssize_t n = write(fd, p, size);
    // Interrupted writes are retried; any other failure abandons the rest.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    p += n;
    size -= std::size_t(n);
  }
}

}  // namespace

std::string executable_path() {
  char buffer[PATH_MAX + 1];
  // readlink adds no terminator, so exactly n bytes are copied.
  ssize_t n = readlink("/proc/self/exe", buffer, PATH_MAX);
  if (n <= 0) return {};
  return std::string(buffer, std::size_t(n));
}

std::string executable_folder() {
  std::string path = executable_path();
  std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return {};
  // An executable in the root folder gives "/" rather than an empty folder.
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string current_folder() {
  std::string buffer(PATH_MAX + 1, '\0');
  if (!getcwd(buffer.data(), buffer.size())) return {};
  // getcwd terminates the text, so the string is cut to that length.
  buffer.resize(std::strlen(buffer.c_str()));
  return buffer;
}

int set_current_folder(const std::string& folder) {
  if (folder.empty()) return kOsPathNotFound;
  if (chdir(resolve_path(folder).c_str()) != 0) return last_os_code();
  return kOsOk;
}

std::vector<std::string> split_command_line(std::string_view line) {
  std::vector<std::string> args;
  std::size_t i = 0;
  const std::size_t n = line.size();
  while (i < n && is_blank(line[i])) ++i;
  if (i == n) return args;

  // The program name: quotes group, backslashes are plain characters.
  std::string program;
  bool quoted = false;
  for (; i < n && (quoted || !is_blank(line[i])); ++i) {
    if (line[i] == '"')
      quoted = !quoted;
    else
      program += line[i];
  }
  args.push_back(std::move(program));

  for (;;) {
    while (i < n && is_blank(line[i])) ++i;
    if (i == n) break;
    std::string arg;
    quoted = false;
    while (i < n) {
      char c = line[i];
      // Example: three backslashes then a quote give one backslash and a literal quote; four give
      // two backslashes and leave the quote to toggle grouping on the next pass.
      if (c == '\\') {
        std::size_t count = 0;
        while (i < n && line[i] == '\\') ++count, ++i;
        if (i < n && line[i] == '"') {
          arg.append(count / 2, '\\');
          if (count % 2 == 1) {
            arg += '"';
            ++i;
          }
        } else {
          arg.append(count, '\\');
        }
      } else if (c == '"') {
        // Inside quotes, "" adds one literal quote and keeps the quoted state.
        if (quoted && i + 1 < n && line[i + 1] == '"') {
          arg += '"';
          i += 2;
        } else {
          quoted = !quoted;
          ++i;
        }
      } else if (is_blank(c) && !quoted) {
        break;
      } else {
        arg += c;
        ++i;
      }
    }
    args.push_back(std::move(arg));
  }
  return args;
}

ProcessOutcome run_hidden_and_wait(std::string_view command_line,
                                   const std::string& working_folder) {
  ProcessOutcome outcome;
  std::vector<std::string> args = split_command_line(command_line);
  // A line of only blanks, or one whose program name is "", is refused before any fork.
  if (args.empty() || args.front().empty()) {
    outcome.osCode = kOsInvalidParameter;
    outcome.message =
        "L\xed"
        "nea de comandos vac\xed"
        "a";
    return outcome;
  }
  std::string folder = working_folder.empty() ? std::string() : resolve_path(working_folder);
  std::string program = locate_program(args.front(), working_folder);

  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  // The child reports a failed exec through a pipe that closes on a successful one.
  int report[2];
  // A successful exec closes the child's write end, so the parent reads end of file; a failed
  // chdir or exec sends its errno instead.
  if (pipe2(report, O_CLOEXEC) != 0) {
    outcome.osCode = last_os_code();
    outcome.message = std::string("No se pudo crear el proceso: ") + std::strerror(errno);
    return outcome;
  }
  pid_t pid = fork();
  if (pid < 0) {
    int e = errno;
    close(report[0]);
    close(report[1]);
    outcome.osCode = os_code_from_errno(e);
    outcome.message = std::string("No se pudo crear el proceso: ") + std::strerror(e);
    return outcome;
  }
  if (pid == 0) {
    close(report[0]);
    int e = 0;
    if (!folder.empty() && chdir(folder.c_str()) != 0) e = errno;
    if (e == 0) {
      // Standard output and error stay shared with this process.
      int null_fd = open("/dev/null", O_RDONLY);
      if (null_fd >= 0) {
        dup2(null_fd, STDIN_FILENO);
        if (null_fd != STDIN_FILENO) close(null_fd);
      }
      // With no located file, execvp searches PATH for the name as written.
      if (program.empty())
        execvp(argv[0], argv.data());
      else
        execv(program.c_str(), argv.data());
      e = errno;
    }
    write_fully(report[1], &e, sizeof e);
    // _exit skips atexit handlers and stdio flushing, which belong to the parent.
    _exit(127);
  }
  // The parent must close its own write end, otherwise the read below would never see end of file.
  close(report[1]);
  int child_errno = 0;
  ssize_t got;
  do {
    got = read(report[0], &child_errno, sizeof child_errno);
  } while (got < 0 && errno == EINTR);
  close(report[0]);

  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) {
      outcome.osCode = last_os_code();
      outcome.message = std::string("No se pudo esperar al proceso: ") + std::strerror(errno);
      return outcome;
    }
  }
  // A full errno report means the program never started, so the child's exit code 127 is not
  // passed on.
  if (got == sizeof child_errno) {
    outcome.osCode = os_code_from_errno(child_errno);
    outcome.message = "No se pudo ejecutar " + args.front() + ": " + std::strerror(child_errno);
    return outcome;
  }
  if (WIFEXITED(status)) {
    outcome.exitCode = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    outcome.signal = WTERMSIG(status);
    outcome.message = args.front() +
                      " termin\xf3 por la se\xf1"
                      "al " +
                      std::to_string(outcome.signal);
  }
  return outcome;
}

}  // namespace platform
