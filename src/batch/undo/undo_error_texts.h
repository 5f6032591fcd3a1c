#pragma once

// The texts that tell why a batch was refused or stopped for its undo file or its journal, and
// why an undo file could not be read or written for its size.

#include <string>

namespace nmw {

// "The undo file of this batch could be larger than 2048 MiB ...": why such a batch is refused.
std::string UndoFileTooLargeText();
// Why a batch was not run when its journal could not be made in the undo folder Folder.
std::string JournalNotMadeText(const std::string& Folder, const std::string& Reason);
// Why a batch stopped part-way: the undo journal in Folder could not take its next operations
// (Reason, the system's own words).
std::string JournalStoppedText(const std::string& Folder, const std::string& Reason);
// Why the undo file FileName is not read: it is larger than MaxUndoFileBytes().
std::string undoFileTooLargeToRead(const std::string& fileName);
// Why the undo file FileName is not written: it would be larger than MaxUndoFileBytes().
std::string tooLargeToWriteText(const std::string& fileName);

} // namespace nmw
