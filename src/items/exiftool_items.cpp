#include "items/exiftool_items.h"

#include <charconv>
#include <cmath>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/platform/process_runner.h"
#include "items/item_values.h"
#include "items/ren_info.h"
#include "metadata/exiftool_meta.h"
#include "metadata/exiftool_util.h"

namespace nmw {

namespace {

std::string joinPath(std::string_view directory, std::string_view fileName)
{
    std::string path(directory);
    if (!path.ends_with('/'))
        path += '/';
    path += fileName;
    return path;
}

// exiftool names a file the way it was given ("./a.ape" for "a.ape", "sub/../b.wv"): both sides
// are compared as absolute paths, so a relative name still finds its block.
std::string absoluteKey(std::string_view path)
{
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(std::string(path), error);
    return error ? std::string(path) : absolute.lexically_normal().string();
}

// A number of seconds from the start of text, and the text after it.
std::optional<double> leadingNumber(std::string_view& text)
{
    double value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || !std::isfinite(value) || value < 0)
        return std::nullopt;
    text.remove_prefix(static_cast<std::size_t>(end - text.data()));
    return value;
}

} // namespace

std::optional<double> ExifToolDurationSeconds(std::string_view text)
{
    // ExifTool prints a duration as "12.34 s" below 30 seconds and as "h:mm:ss" from there on,
    // either followed by " (approx)" when estimated.
    double seconds = 0;
    for (int part = 0; part < 3; ++part) {
        const std::optional<double> number = leadingNumber(text);
        if (!number)
            return std::nullopt;
        seconds = seconds * 60 + *number;
        if (!text.starts_with(':'))
            break;
        text.remove_prefix(1);
    }
    if (text.starts_with(" s"))
        text.remove_prefix(2);
    if (text.starts_with(" (approx)"))
        text.remove_prefix(9);
    return text.empty() ? std::optional<double>(seconds) : std::nullopt;
}

namespace {

void assignBlocks(const std::vector<TExifToolBlock>& blocks, std::span<TRenInfo* const> items)
{
    std::vector<std::string> itemKeys;
    itemKeys.reserve(items.size());
    for (const TRenInfo* item : items)
        itemKeys.push_back(absoluteKey(item->Filename));
    std::optional<TAnalyzeSettings> settings;
    std::vector<bool> matched(items.size(), false);
    for (const TExifToolBlock& block : blocks) {
        const std::string key = absoluteKey(joinPath(block.Directory, block.FileName));
        for (std::size_t i = 0; i < items.size(); ++i) {
            if (matched[i] || itemKeys[i] != key)
                continue;
            matched[i] = true;
            TRenInfo& item = *items[i];
            item.ExifToolRead = true;
            TMetaDataDictionary& values = item.ExifToolData();
            values.clear();
            auto* reader = dynamic_cast<TExifToolMeta*>(item.MetaFile());
            for (const auto& [name, value] : block.Pairs) {
                values.AddValue(name, value);
                if (reader == nullptr)
                    continue;
                // The reader's duration is whole seconds, as every built-in reader stores it;
                // the ExifTool dictionary keeps ExifTool's own text.
                const std::optional<double> seconds =
                    name == "Duration" ? ExifToolDurationSeconds(value) : std::nullopt;
                reader->Values.AddValue(name,
                                        seconds ? std::to_string(std::llround(*seconds)) : value);
            }
            // The item's values (size, date, year, track ...) were derived before ExifTool
            // delivered; they are derived again from what it read.
            if (reader != nullptr) {
                if (!settings)
                    settings = TAnalyzeSettings::fromConfig();
                item.GpsAnalysed = false;
                FillItemValues(item, *settings);
            }
            break;
        }
    }
}

} // namespace

bool CanReadItem(const TRenInfo& item)
{
    if (!item.isFile || (item.Size() < 1 && item.Size() != -1) || item.LowerCaseExt().empty())
        return false;
    if (!TExifToolUtil::CanReadExtension(item.LowerCaseExt()))
        return false;
    const std::size_t slash = item.Filename.rfind('/');
    const std::string_view name =
        std::string_view(item.Filename).substr(slash == std::string::npos ? 0 : slash + 1);
    return !name.starts_with('.');
}

void ReadItem(TExifToolUtil& exifTool, TRenInfo& item)
{
    TRenInfo* const one[] = {&item};
    ReadItems(exifTool, one);
}

void ReadItems(TExifToolUtil& exifTool, std::span<TRenInfo* const> items)
{
    if (items.empty())
        return;
    exifTool.PrepareRead();
    if (TChildWaitScope::Stopped())
        return; // what exiftool reads is not known yet: nothing is marked

    // exiftool's escaped output names every file exactly ("a\nb.jpg" is not "a.b.jpg"), so one
    // run reads them all and each block finds its own item.
    std::vector<TRenInfo*> run;
    for (TRenInfo* item : items) {
        if (item->ExifToolRead)
            continue;
        if (CanReadItem(*item))
            run.push_back(item);
        else
            item->ExifToolRead = true; // never read
    }
    std::vector<std::string> fileNames;
    fileNames.reserve(run.size());
    for (const TRenInfo* item : run)
        fileNames.push_back(item->Filename);
    auto blocks = exifTool.ReadFiles(fileNames); // no files: only the time limit is set
    // A read stopped by whoever waits for it (a script at its time limit, a Cancel) holds what
    // exiftool had written so far: nothing of it is taken, and the items stay unread so that the
    // next read asks again instead of keeping "nothing found".
    if (TChildWaitScope::Stopped())
        return;
    assignBlocks(blocks, run);
    for (TRenInfo* item : run) {
        if (!item->ExifToolRead) {
            item->ExifToolRead = true;
            item->SetErrorCode(kErrExifTool);
        }
    }
}

void ParseOutput(std::string_view output, std::span<TRenInfo* const> items)
{
    assignBlocks(TExifToolUtil::ParseBlocks(output), items);
}

} // namespace nmw
