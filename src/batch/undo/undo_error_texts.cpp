/*
 * Builds the messages about undo files and journals, mostly by taking a resource text and putting
 * the size limit, the folder or the reason in its placeholders. Where placeholders are found by a
 * plain text search, a text that lacks one comes back without that value instead of failing.
 */
#include "batch/undo/undo_error_texts.h"

#include "app/resource_format.h"
#include "app/resource_strings.h"
#include "batch/undo/undo_file_limit.h"

namespace nmw {

std::string undoFileTooLargeToRead(const std::string& fileName)
{
    return FormatResourceString("lang.undoread_toolarge", {fileName, limitText()});
}

std::string tooLargeToWriteText(const std::string& fileName)
{
    return "Cannot write file \"" + fileName + "\": an undo file larger than " + limitText() +
           " could not be read again";
}

std::string UndoFileTooLargeText()
{
    std::string text = ResourceString("lang.msg_error_undofiletoolarge");
    // The unit is replaced along with the number (6 characters), so limitText() has to bring its
    // own.
    if (const std::size_t at = text.find("%d MiB"); at != std::string::npos)
        text.replace(at, 6, limitText());
    return text;
}

namespace {

std::string withFolderAndReason(std::string text, const std::string& Folder,
                                const std::string& Reason)
{
    // The first "%s" takes the folder and the next one the reason, so a translated text must keep
    // that order.
    if (const std::size_t at = text.find("%s"); at != std::string::npos)
        text.replace(at, 2, Folder);
    if (const std::size_t at = text.find("%s"); at != std::string::npos)
        text.replace(at, 2, Reason);
    return text;
}

} // namespace

std::string JournalStoppedText(const std::string& Folder, const std::string& Reason)
{
    return withFolderAndReason(ResourceString("lang.msg_error_journalstopped"), Folder, Reason);
}

std::string JournalNotMadeText(const std::string& Folder, const std::string& Reason)
{
    return withFolderAndReason(ResourceString("lang.msg_error_nojournal"), Folder, Reason);
}

} // namespace nmw
