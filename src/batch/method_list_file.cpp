#include "batch/method_list_file.h"

#include <stdexcept>

#include "app/app_info.h"
#include "app/ini_file.h"
#include "app/json_text.h"
#include "app/platform/unicode_case.h"
#include "app/platform/whole_file.h"
#include "app/utf8_text.h"
#include "metadata/code_pages.h"
#include "methods/method_index.h"

namespace nmw {

namespace {

// A file that begins with "[" and a letter (after its byte-order mark) is the older INI form.
// Only the first ten bytes are looked at; the range 'A'..'z' is taken as it always was, so the few
// signs between "Z" and "a" count as letters too.
bool isIniForm(std::string_view bytes)
{
    const std::string_view head = bytes.substr(0, 10);
    if (head.size() < 2)
        return false;
    // Without a mark: UTF-8 or an 8-bit code page, where the two signs tested are ASCII alike.
    const auto mark = byteOrderMarkOf(head);
    const std::string text =
        mark ? textToUtf8(head.substr(mark->size), mark->encoding) : std::string(head);
    return text.size() >= 2 && text[0] == '[' && text[1] >= 'A' && text[1] <= 'z';
}

// Older INI files without a byte-order mark were written in the Windows code page; the INI reader
// takes text without a mark as UTF-8 (or UTF-16 when it holds zero bytes).
std::string iniBytesAsUnicode(std::string bytes)
{
    if (byteOrderMarkOf(bytes) || bytes.find('\0') != std::string::npos || isValidUtf8(bytes))
        return bytes;
    return TCodePage::windows1252().toUtf8(bytes);
}

// What a load has read, not yet handed to the caller.
struct TLoadedList
{
    TOwnedMethods methods;
    TMethodListSettings settings;
    int skipped = 0;
};

void readJsonForm(std::string_view bytes, TLoadedList& loaded)
{
    nlohmann::ordered_json root = nlohmann::ordered_json::object();
    if (!holdsNoJsonValue(bytes))
        root = parseJsonText(bytes);
    if (!root.is_object())
        throw std::runtime_error("A method list must be a JSON object");

    if (const auto list = root.find("methods"); list != root.end()) {
        if (!list->is_array())
            throw std::runtime_error("The methods of a method list must be a JSON array");
        for (const auto& element : *list) {
            if (!element.is_object())
                throw std::runtime_error("A method of a method list must be a JSON object");
            std::unique_ptr<TBatchMethod> method =
                MethodClassFromName(element.value("methodname", std::string()));
            if (method == nullptr) {
                ++loaded.skipped;
                continue;
            }
            method->LoadFromJson(element);
            loaded.methods.push_back(std::move(method));
        }
    }

    TMethodListSettings& settings = loaded.settings;
    settings.CollisionRule = root.value("namecollision.rule", std::string("fail"));
    settings.CollisionSeparator = root.value("namecollision.separator", std::string("_"));
    settings.CollisionPattern = root.value("namecollision.pattern", std::string());
    settings.CollisionStartValue = root.value("namecollision.startvalue", std::string());
    if (const std::string mode = root.value("batchmode", std::string()); !mode.empty())
        settings.BatchMode = BatchModeFromText(mode);
    settings.OutputFolder = root.value("outputfolder", settings.OutputFolder);
    settings.PairRename = root.value("pairrename", settings.PairRename);
}

void readIniForm(std::string bytes, TLoadedList& loaded)
{
    const TIniFile ini = TIniFile::fromBytes(iniBytesAsUnicode(std::move(bytes)));

    for (const auto& [key, text] : ini.sectionValues("methods")) {
        const TKeyValueSettings values = ReadKeyValueSettings(text);
        const auto name = values.find("methodname");
        std::unique_ptr<TBatchMethod> method =
            name == values.end() ? nullptr : MethodClassFromName(name->second);
        if (method == nullptr) {
            ++loaded.skipped;
            continue;
        }
        method->LoadLegacy(text);
        loaded.methods.push_back(std::move(method));
    }

    TMethodListSettings& settings = loaded.settings;
    settings.CollisionRule = ini.readString("namecollision", "rule", "fail");
    settings.CollisionSeparator = ini.readString("namecollision", "separator", "_");
    settings.CollisionPattern = ini.readString("namecollision", "pattern", "");
    settings.CollisionStartValue.clear(); // this form has none
    if (const std::string mode = ini.readString("header", "batchmode", ""); !mode.empty())
        settings.BatchMode = BatchModeFromText(mode);
    settings.OutputFolder = ini.readString("header", "outputfolder", settings.OutputFolder);
    settings.PairRename = ini.readInteger("header", "pairrename", settings.PairRename ? 1 : 0) != 0;
}

bool writesSeparator(std::string_view rule)
{
    return rule != "fail" && rule != "ignore";
}

bool writesPattern(std::string_view rule)
{
    return rule == "append_pattern" || rule == "newname";
}

bool writesStartValue(std::string_view rule)
{
    return rule == "append_number" || rule == "append_character";
}

} // namespace

int TBatchMethodPersist::LoadMethodListFile(const std::string& fileName, TOwnedMethods& methods,
                                            TMethodListSettings& settings)
{
    std::optional<std::string> read = readWholeFileAtMost(fileName, kMaxMethodListFileBytes);
    if (!read)
        throw std::runtime_error("The method list \"" + fileName + "\" is larger than " +
                                 std::to_string(kMaxMethodListFileBytes >> 20) +
                                 " MiB, more than any method list");
    std::string bytes = std::move(*read);
    TLoadedList loaded;
    // The values the file does not carry stay the caller's.
    loaded.settings = settings;
    if (isIniForm(bytes))
        readIniForm(std::move(bytes), loaded);
    else
        readJsonForm(bytes, loaded);

    // Everything was read: hand it over. Nothing below can fail half way except the vector's
    // allocation, which is made before the first method moves.
    methods.reserve(methods.size() + loaded.methods.size());
    for (auto& method : loaded.methods)
        methods.push_back(std::move(method));
    settings = std::move(loaded.settings);
    return loaded.skipped;
}

nlohmann::ordered_json
TBatchMethodPersist::MethodListToJson(std::span<const TBatchMethod* const> methods,
                                      const TMethodListSettings& settings)
{
    nlohmann::ordered_json root = nlohmann::ordered_json::object();
    root["type"] = "preset";
    root["program"] = kAppTitleWithVersion;
    root["version"] = kAppVersion;
    root["batchmode"] = asciiLower(BatchModeToText(settings.BatchMode));
    if (settings.BatchMode != TBatchMode::rename)
        root["outputfolder"] = settings.OutputFolder;
    root["pairrename"] = settings.PairRename;
    const std::string& rule = settings.CollisionRule;
    root["namecollision.rule"] = rule;
    if (writesSeparator(rule))
        root["namecollision.separator"] = settings.CollisionSeparator;
    if (writesPattern(rule))
        root["namecollision.pattern"] = settings.CollisionPattern;
    if (writesStartValue(rule))
        root["namecollision.startvalue"] = settings.CollisionStartValue;
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const TBatchMethod* method : methods)
        list.push_back(method->SaveToJson());
    root["methods"] = std::move(list);
    return root;
}

void TBatchMethodPersist::SaveMethodListFile(const std::string& fileName,
                                             std::span<const TBatchMethod* const> methods,
                                             const TMethodListSettings& settings)
{
    writeWholeFileReplacing(fileName, formatJsonText(MethodListToJson(methods, settings)));
}

void TBatchMethodPersist::SaveMethodListFile(const std::string& fileName,
                                             const TOwnedMethods& methods,
                                             const TMethodListSettings& settings)
{
    std::vector<const TBatchMethod*> list;
    list.reserve(methods.size());
    for (const auto& method : methods)
        list.push_back(method.get());
    SaveMethodListFile(fileName, list, settings);
}

} // namespace nmw
