// The console the process was started from: whether its standard streams are a terminal, the
// terminal's width, writing bytes to standard output and standard error, and reading one line of
// input. Text arrives here already in the terminal's encoding (UTF-8); converting from the
// program's Windows-1252 is the caller's business.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace platform {

bool stdin_is_terminal();
bool stdout_is_terminal();
bool stderr_is_terminal();

// Columns of the terminal on standard output (80 when it is not a terminal or does not say).
int terminal_width();

// Writes all the bytes and flushes; a failed write is ignored (there is nowhere else to report it).
void write_stdout(std::string_view bytes);
void write_stderr(std::string_view bytes);

// One line from standard input without its line break; nullopt at end of input or on error.
std::optional<std::string> read_stdin_line();

}  // namespace platform
