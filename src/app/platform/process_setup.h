#pragma once

// Process-wide settings the program makes once at start-up, after the application object exists.

#include <string>

namespace nmw {

// A peer that closes its end of a socket or pipe must give an error on write, not end the
// process.
void IgnoreBrokenPipeSignal();
// Numbers are printed and parsed with "." whatever the user's locale (the script engine relies on
// it too); the application object sets LC_NUMERIC from the environment, so this runs after it.
void KeepCNumericLocale();
// The folder for the user's private sockets ($XDG_RUNTIME_DIR), or "" when there is none.
std::string UserRuntimeFolder();
// The folder for the user's private sockets: UserRuntimeFolder(), else "namewright-<uid>" in
// temporaryFolder, made when missing and used only when it is a folder (not a link) of this
// user that nobody else may enter. "" when there is none; problem then says why.
std::string PrivateSocketFolder(const std::string& temporaryFolder, std::string& problem);
// Whether the process at the other end of a connected local socket runs as this user.
bool PeerIsThisUser(int socketDescriptor);

} // namespace nmw
