#pragma once

// Scripts from outside run only with the user's consent: a method list that arrives with an
// active Script method (opened, appended, or named on the command line) is loaded as the user
// answers the load prompt. Only the previous run's own method list is loaded without asking.

#include "batch/method_list_file.h"

namespace nmw {

// The load prompt's answers, by their stored numbers.
enum class TScriptLoadAnswer { Inactive = 0, Active = 1, Skip = 2 };

// Whether the list holds a Script method that is switched on.
bool HasActiveScript(const TOwnedMethods& methods);

// Script methods follow the answer: Inactive switches them off, Skip removes them, Active keeps
// them as they are. Other methods are untouched.
void ApplyScriptLoadAnswer(TOwnedMethods& methods, TScriptLoadAnswer answer);

} // namespace nmw
