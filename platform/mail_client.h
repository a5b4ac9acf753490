// Handing a message to the user's own mail program, which lets the user pick the recipients and
// send it: on Linux through the desktop's "xdg-email". It does not send anything itself and knows
// nothing of what the message is for.
#pragma once

#include <string>
#include <vector>

#include "platform/process.h"

namespace platform {

struct MailMessage {
  std::string subject;  // UTF-8, as the desktop expects
  std::string body;
  std::vector<std::string> attachments;  // full names
};

// True when a mail hand-off program is on the search path.
bool mail_client_available();

// Runs the mail hand-off program hidden and waits for it. Its exit code: 0 handed over, 1 bad
// arguments, 2 an attachment does not exist, 3 no mail program, 4 the mail program failed, 5 an
// attachment cannot be read.
ProcessOutcome open_mail_client(const MailMessage& message);

namespace internal {

// The command line that passes exactly these arguments to a program, quoted by the Windows rules
// that split_command_line follows.
std::string quote_command_line(const std::vector<std::string>& arguments);

}  // namespace internal

}  // namespace platform
