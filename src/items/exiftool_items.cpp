#include "items/exiftool_items.h"

#include <string>
#include <unordered_map>
#include <vector>

#include "items/ren_info.h"
#include "metadata/exiftool_meta.h"
#include "metadata/exiftool_util.h"

namespace nmw {

namespace {

// exiftool prints a line break in a value (a file name included) as "."; both sides of a match
// are compared in that form.
std::string matchKey(std::string_view path)
{
    std::string key(path);
    for (char& c : key)
        if (static_cast<unsigned char>(c) < 0x20)
            c = '.';
    return key;
}

std::string joinPath(std::string_view directory, std::string_view fileName)
{
    std::string path(directory);
    if (!path.ends_with('/'))
        path += '/';
    path += fileName;
    return path;
}

void assignBlocks(const std::vector<TExifToolBlock>& blocks, std::span<TRenInfo* const> items)
{
    std::vector<bool> matched(items.size(), false);
    for (const TExifToolBlock& block : blocks) {
        const std::string key = matchKey(joinPath(block.Directory, block.FileName));
        for (std::size_t i = 0; i < items.size(); ++i) {
            if (matched[i] || matchKey(items[i]->Filename) != key)
                continue;
            matched[i] = true;
            TRenInfo& item = *items[i];
            item.ExifToolRead = true;
            TMetaDataDictionary& values = item.ExifToolData();
            values.clear();
            auto* reader = dynamic_cast<TExifToolMeta*>(item.MetaFile());
            for (const auto& [name, value] : block.Pairs) {
                values.AddValue(name, value);
                if (reader != nullptr)
                    reader->Values.AddValue(name, value);
            }
            break;
        }
    }
}

} // namespace

bool CanReadItem(const TRenInfo& item)
{
    if (!item.isFile || (item.Size() < 1 && item.Size() != -1) || item.LowerCaseExt.empty())
        return false;
    if (!TExifToolUtil::CanReadExtension(item.LowerCaseExt))
        return false;
    const std::size_t slash = item.Filename.rfind('/');
    const std::string_view name =
        std::string_view(item.Filename).substr(slash == std::string::npos ? 0 : slash + 1);
    return !name.starts_with('-') && !name.starts_with('.');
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

    // exiftool prints "a\nb.jpg" and "a.b.jpg" alike, so a block cannot tell them apart. Names
    // that print alike go into separate runs: within one run every block names one item exactly,
    // and a file exiftool answers nothing for never receives another file's values.
    std::vector<std::vector<TRenInfo*>> runs;
    std::unordered_map<std::string, std::size_t> runsOfKey;
    for (TRenInfo* item : items) {
        if (item->ExifToolRead)
            continue;
        if (CanReadItem(*item) && TExifToolUtil::ArgumentFileLine(item->Filename)) {
            const std::size_t run = runsOfKey[matchKey(item->Filename)]++;
            if (run == runs.size())
                runs.emplace_back();
            runs[run].push_back(item);
        } else {
            item->ExifToolRead = true; // never read
        }
    }
    if (runs.empty())
        (void)exifTool.ReadFiles({}); // sets the time limit as every read does
    for (const std::vector<TRenInfo*>& run : runs) {
        std::vector<std::string> fileNames;
        fileNames.reserve(run.size());
        for (const TRenInfo* item : run)
            fileNames.push_back(item->Filename);
        assignBlocks(exifTool.ReadFiles(fileNames), run);
    }
    for (const std::vector<TRenInfo*>& run : runs) {
        for (TRenInfo* item : run) {
            if (!item->ExifToolRead) {
                item->ExifToolRead = true;
                item->SetErrorCode(kErrExifTool);
            }
        }
    }
}

void ParseOutput(std::string_view output, std::span<TRenInfo* const> items)
{
    assignBlocks(TExifToolUtil::ParseBlocks(output), items);
}

} // namespace nmw
