#pragma once

// Method-list files (".nmwr"): a whole batch set-up, that is the methods in order with their
// parameters, the batch mode with its output folder, the pair-renaming switch and the
// name-collision rule. Files are written as JSON in the program's fixed layout (app/json_text.h);
// the older INI form is still read:
//
//     [header]          batchmode=move, outputfolder=..., pairrename=1
//     [namecollision]   rule=append_number, separator=_, pattern=...
//     [methods]         one line per method, key ignored, value a key:"value" text (see
//                       ReadKeyValueSettings) holding methodname, methoddescription, active and
//                       the method's own names
//
// A load is all or nothing: everything is read into temporaries and handed over only once the
// whole file was read, so a file that fails half way (a typo, a newer version's apply-to word)
// leaves the caller's methods and settings as they were. Entries naming a method this version does
// not know are skipped and counted, so the caller can warn before a later save drops them for
// good. A save replaces the file only once the new one is complete on disk.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/value_format.h"
#include "methods/batch_method.h"

namespace nmw {

// What a method-list file stores besides its methods.
struct TMethodListSettings
{
    TBatchMode BatchMode = TBatchMode::rename;
    // The output-folder method's folder mask; written only in move and copy mode.
    std::string OutputFolder;
    bool PairRename = true;
    // The name-collision rule as stored: its key ("fail", "ignore", "append_number",
    // "append_character", "append_imgsubsec", "append_pattern", "newname") and its values. The
    // rule manager turns them into a rule; a key it does not know means "fail".
    std::string CollisionRule = "fail";
    std::string CollisionSeparator = "_";
    std::string CollisionPattern;
    std::string CollisionStartValue;

    friend bool operator==(const TMethodListSettings&, const TMethodListSettings&) = default;
};

using TOwnedMethods = std::vector<std::unique_ptr<TBatchMethod>>;

// Far more than any method list holds, long replacement lists included; a larger file is refused
// before it is read.
inline constexpr std::int64_t kMaxMethodListFileBytes = 64 * 1024 * 1024;

class TBatchMethodPersist
{
public:
    // Reads either form. When the whole file was read: appends its methods to `methods`, sets the
    // collision rule and its values (defaults "fail", "_", "", ""), the batch mode when the file
    // names one, and the output folder and the pair switch when the file holds them; returns the
    // number of method entries skipped because their name is unknown or missing. Otherwise throws
    // (the file cannot be read, is larger than kMaxMethodListFileBytes, is no valid JSON object,
    // holds a value of the wrong type, names an unknown batch mode, apply-to word or condition
    // word ...) and changes nothing.
    [[nodiscard]] static int LoadMethodListFile(const std::string& fileName, TOwnedMethods& methods,
                                                TMethodListSettings& settings);

    // Writes the JSON form, replacing the file as a whole. Throws on failure; the previous file
    // then stays as it was.
    static void SaveMethodListFile(const std::string& fileName,
                                   std::span<const TBatchMethod* const> methods,
                                   const TMethodListSettings& settings);
    static void SaveMethodListFile(const std::string& fileName, const TOwnedMethods& methods,
                                   const TMethodListSettings& settings);

    // The JSON object a save writes, keys in their written order.
    static nlohmann::ordered_json MethodListToJson(std::span<const TBatchMethod* const> methods,
                                                   const TMethodListSettings& settings);
};

} // namespace nmw
