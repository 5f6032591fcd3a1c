#pragma once

// Where the program runs from and where the desktop keeps per-user data.

#include <string>

namespace nmw {

// The folder of the running executable, with a trailing "/"; read from /proc/self/exe so it is
// known before any Qt object exists. Empty when it cannot be read.
std::string executableFolder();

// The per-user data folder of the desktop, with a trailing "/": $XDG_DATA_HOME when it is an
// absolute path, else $HOME/.local/share/. Empty when neither is known.
std::string userDataHome();

} // namespace nmw
