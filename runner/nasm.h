// Assembling the compiler's output with NASM, as the user would by hand:
//   nasm -f bin -w-label-orphan NAME.NAS -o NAME.COM
// run in the folder of the files (so that its messages name NAME.NAS), with
// fork/exec and no shell, no standard input, and its standard output sent to
// standard error, where its messages appear unchanged. -w-label-orphan
// silences the one warning every TAVO program gives: the file's last line
// `END` reads as a label alone on a line.
#pragma once

#include <string>

namespace tavorun {

// False when nasm is missing or fails; `error` then says so in one line
// (nasm's own messages are already on standard error).
bool assemble(const std::string& folder, const std::string& nas_name, const std::string& com_name, std::string& error);

} // namespace tavorun
