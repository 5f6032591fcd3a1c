#include "metadata/exiftool_util.h"

#include <filesystem>
#include <mutex>
#include <system_error>
#include <utility>
#include <unistd.h>

#include <QDir>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <nlohmann/json.hpp>

#include "app/app_info.h"
#include "app/app_paths.h"
#include "app/hex_digits.h"
#include "app/platform/unicode_case.h"
#include "app/platform/process_runner.h"
#include "app/platform/whole_file.h"
#include "app/value_format.h"

namespace nmw {

namespace {

// Reading waits 7 s plus 0.75 s a file; a write 5 s; the capability run 15 s.
constexpr std::chrono::milliseconds kReadBaseTimeout{7000};
constexpr std::chrono::milliseconds kReadTimeoutPerFile{750};
constexpr std::chrono::milliseconds kWriteTimeout{5000};
constexpr std::chrono::milliseconds kCapabilityTimeout{15000};

constexpr std::string_view kArgumentFileName = "nmwrexiftool.tmp";
constexpr std::string_view kOutputFileName = "nmwrexiftoolout.tmp";
constexpr std::string_view kVersionLine = "-ExifToolVersion=";

struct TCapabilities
{
    std::set<std::string> readable;
    std::set<std::string> writable;
    std::set<std::string> fields;
    bool global = false;
    bool loaded = false;
};

// The window loads the lists on a thread of their own while the user may already open a form
// that reads them: they are read and replaced whole, under one lock.
std::mutex& capabilitiesLock()
{
    static std::mutex lock;
    return lock;
}

TCapabilities& capabilities()
{
    static TCapabilities state;
    return state;
}

// What f gives from the lists as they are now.
template <class F> auto readCapabilities(F f)
{
    const std::lock_guard<std::mutex> lock(capabilitiesLock());
    return f(std::as_const(capabilities()));
}

void publishCapabilities(const TCapabilities& lists)
{
    const std::lock_guard<std::mutex> lock(capabilitiesLock());
    capabilities() = lists;
}

std::vector<std::string_view> splitLines(std::string_view text)
{
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const std::size_t end = std::min(text.find('\n'), text.size());
        std::string_view line = text.substr(0, end);
        if (line.ends_with('\r'))
            line.remove_suffix(1);
        lines.push_back(line);
        text.remove_prefix(std::min(end + 1, text.size()));
    }
    return lines;
}

std::set<std::string> splitList(const nlohmann::ordered_json& cache, const char* key)
{
    std::set<std::string> list;
    const auto it = cache.find(key);
    if (it == cache.end() || !it->is_string())
        return list;
    std::string_view text = it->get_ref<const std::string&>();
    while (!text.empty()) {
        const std::size_t end = std::min(text.find(';'), text.size());
        if (end > 0)
            list.emplace(text.substr(0, end));
        text.remove_prefix(std::min(end + 1, text.size()));
    }
    return list;
}

std::string joinList(const std::set<std::string>& list)
{
    std::string joined;
    for (const std::string& entry : list) {
        if (!joined.empty())
            joined += ';';
        joined += entry;
    }
    return joined;
}

// The cache object of a file; nothing when the file is missing or holds no JSON object.
std::optional<nlohmann::ordered_json> loadCache(const std::string& path)
{
    std::error_code ec;
    if (path.empty() || !std::filesystem::is_regular_file(path, ec))
        return std::nullopt;
    try {
        auto json = LoadJsonFile(path);
        if (json && json->is_object())
            return json;
    } catch (const std::exception&) {
    }
    return std::nullopt;
}

// The lines of a section after its heading, while they start with two spaces.
std::vector<std::string_view> section(const std::vector<std::string_view>& lines,
                                      std::string_view heading)
{
    std::vector<std::string_view> body;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (lines[i] != heading)
            continue;
        for (std::size_t j = i + 1; j < lines.size() && lines[j].starts_with("  "); ++j)
            body.push_back(lines[j]);
        break;
    }
    return body;
}

std::vector<std::string_view> words(std::string_view line)
{
    std::vector<std::string_view> result;
    while (!line.empty()) {
        const std::size_t start = line.find_first_not_of(' ');
        if (start == std::string_view::npos)
            break;
        line.remove_prefix(start);
        const std::size_t end = std::min(line.find(' '), line.size());
        result.push_back(line.substr(0, end));
        line.remove_prefix(end);
    }
    return result;
}

bool isExecutableFile(const std::string& path)
{
    std::error_code ec;
    return !path.empty() && std::filesystem::is_regular_file(path, ec) &&
           ::access(path.c_str(), X_OK) == 0;
}

} // namespace

TExifToolUtil::TExifToolUtil()
{
    const std::string bundled = ProgramFolder() + "ExifTool/exiftool";
    if (isExecutableFile(bundled)) {
        ExifToolPath = bundled;
        return;
    }
    const QString onPath = QStandardPaths::findExecutable(QStringLiteral("exiftool"));
    ExifToolPath = onPath.isEmpty() ? bundled : onPath.toStdString();
}

bool TExifToolUtil::CapabilitiesLoaded()
{
    return readCapabilities([](const TCapabilities& caps) { return caps.loaded; });
}

std::set<std::string> TExifToolUtil::ReadableExtensions()
{
    return readCapabilities([](const TCapabilities& caps) { return caps.readable; });
}

std::set<std::string> TExifToolUtil::WritableExtensions()
{
    return readCapabilities([](const TCapabilities& caps) { return caps.writable; });
}

void TExifToolUtil::LoadCapabilities()
{
    LoadCapabilities(GetAppPath(TAppPathKind::apkSharedExifToolSettings),
                     GetAppPath(TAppPathKind::apkExifToolSettings));
}

void TExifToolUtil::LoadCapabilities(const std::string& sharedCacheFile,
                                     const std::string& userCacheFile)
{
    // Built aside and published whole: first the cache's lists, then ExifTool's.
    TCapabilities caps;
    // A cache in the program folder is a shared, read-only copy for every user.
    nlohmann::ordered_json cache = nlohmann::ordered_json::object();
    if (auto shared = loadCache(sharedCacheFile)) {
        cache = std::move(*shared);
        cache["global"] = true;
    } else if (auto own = loadCache(userCacheFile)) {
        cache = std::move(*own);
    }
    const auto version = cache.find("version");
    CacheVersion =
        version != cache.end() && version->is_number_integer() ? version->get<std::int32_t>() : 0;
    caps.readable = splitList(cache, "readable.extensions");
    caps.writable = splitList(cache, "writable.extensions");
    caps.fields = splitList(cache, "writable.fields");
    const auto global = cache.find("global");
    caps.global = global != cache.end() && global->is_boolean() && global->get<bool>();
    caps.loaded = true;
    publishCapabilities(caps);

    std::vector<std::string> arguments{"-ver"};
    const bool stale = CacheVersion != static_cast<std::int32_t>(kAppVersion) ||
                       caps.readable.empty() || caps.writable.empty() || caps.fields.empty();
    if (!caps.global && stale)
        arguments.insert(arguments.end(), {"-listf", "-listwf", "-listw"});
    const std::string output =
        TFileLauncher::RunWithTimeout(ExifToolPath, arguments, kCapabilityTimeout, true);
    const std::vector<std::string_view> lines = splitLines(output);
    if (lines.size() > 2) {
        CacheVersion = static_cast<std::int32_t>(kAppVersion);
        for (std::string_view line : section(lines, "Supported file extensions:"))
            for (std::string_view word : words(line))
                caps.readable.insert("." + asciiLower(word));
        for (std::string_view line : section(lines, "Writable file extensions:"))
            for (std::string_view word : words(line))
                caps.writable.insert("." + asciiLower(word));
        for (std::string_view line : section(lines, "Writable tags:"))
            for (std::string_view word : words(line))
                if (!word.starts_with("File") && !word.starts_with("Directory"))
                    caps.fields.emplace(word);
        publishCapabilities(caps);
    }
    if (caps.global || userCacheFile.empty())
        return;
    cache["version"] = CacheVersion;
    cache["readable.extensions"] = joinList(caps.readable);
    cache["writable.extensions"] = joinList(caps.writable);
    cache["writable.fields"] = joinList(caps.fields);
    try {
        SaveJsonFileEx(userCacheFile, cache, false, 2);
    } catch (const std::exception&) {
        // A cache that cannot be written is made again at the next start.
    }
}

bool TExifToolUtil::CanReadExtension(std::string_view lowerCaseExt)
{
    const std::string ext(lowerCaseExt);
    return readCapabilities(
        [&ext](const TCapabilities& caps) { return caps.readable.contains(ext); });
}

bool TExifToolUtil::CanWriteExtension(std::string_view ext)
{
    const std::string lower = asciiLower(ext);
    return readCapabilities(
        [&lower](const TCapabilities& caps) { return caps.writable.contains(lower); });
}

std::vector<std::string> TExifToolUtil::GetWritableFields()
{
    return readCapabilities([](const TCapabilities& caps) {
        return std::vector<std::string>(caps.fields.begin(), caps.fields.end());
    });
}

void TExifToolUtil::RequireExifTool() const
{
    if (!isExecutableFile(ExifToolPath))
        throw EExifToolError("ExifTool not found (" + ExifToolPath + ")");
}

void TExifToolUtil::PrepareRead()
{
    RequireExifTool();
    // The main window loads the lists at start-up. A run without a window asks ExifTool here,
    // keeping the lists in memory only: the cache belongs to the window's start-up.
    if (!CapabilitiesLoaded())
        LoadCapabilities({}, {});
}

namespace {

const std::vector<std::string>& readOptions()
{
    // "-ec": values (and file names) come C-escaped, so that a line break or a tab reaches the
    // item as the file holds it and every value stays on its one line.
    static const std::vector<std::string> options{"-args",         "-ec",  "-fast",
                                                  "--UserComment", "-api", "LargeFileSupport"};
    return options;
}

// The characters of a command line reading the files, each argument counted with a CR LF.
std::size_t commandLineLength(const std::vector<std::string>& fileNames)
{
    std::size_t length = 0;
    for (const std::string& option : readOptions())
        length += option.size() + 2;
    length += 4; // "--"
    for (const std::string& fileName : fileNames)
        length += fileName.size() + 2;
    return length;
}

} // namespace

std::vector<TExifToolBlock> TExifToolUtil::ReadFiles(const std::vector<std::string>& fileNames)
{
    Timeout = kReadBaseTimeout + kReadTimeoutPerFile * static_cast<std::int64_t>(fileNames.size());
    if (fileNames.empty())
        return {};
    if (commandLineLength(fileNames) <= CommandLineLimit)
        return ParseBlocks(runCommandLine(fileNames));
    // Too many for one command line: an argument file takes every name it can spell. The few it
    // cannot (a line break together with "$" or "@") go on command lines of their own, as many
    // at a time as fit, so that every file is read whatever its name holds.
    std::vector<std::string> inFile;
    std::vector<std::vector<std::string>> commandLines;
    for (const std::string& fileName : fileNames) {
        if (ArgumentFileLine(fileName)) {
            inFile.push_back(fileName);
            continue;
        }
        if (commandLines.empty() ||
            commandLineLength(commandLines.back()) + fileName.size() + 2 > CommandLineLimit)
            commandLines.emplace_back();
        commandLines.back().push_back(fileName);
    }
    std::string output = inFile.empty() ? std::string() : runArgumentFile(inFile);
    for (const std::vector<std::string>& names : commandLines) {
        if (!output.empty() && !output.ends_with('\n'))
            output += '\n';
        output += runCommandLine(names);
    }
    return ParseBlocks(output);
}

std::string TExifToolUtil::runCommandLine(const std::vector<std::string>& fileNames)
{
    // After "--" every argument is a file, also one that starts with "-".
    std::vector<std::string> arguments = readOptions();
    arguments.push_back("--");
    arguments.insert(arguments.end(), fileNames.begin(), fileNames.end());
    return TFileLauncher::RunWithTimeout(ExifToolPath, arguments, Timeout, true);
}

std::string TExifToolUtil::runArgumentFile(const std::vector<std::string>& fileNames)
{
    const std::vector<std::string>& options = readOptions();
    // A folder only this user can enter, made for this run and removed with all it holds.
    QTemporaryDir folder(QDir::tempPath() + QStringLiteral("/namewright-exiftool-XXXXXX"));
    if (!folder.isValid())
        return {};
    const std::string base = folder.path().toStdString() + "/";
    const std::string argumentFile = base + std::string(kArgumentFileName);
    const std::string outputFile = base + std::string(kOutputFileName);
    // "%0f" is the empty part of each file name, so every file's output lands in one file; a "%"
    // of the folder itself must not be read as a pattern.
    std::string pattern;
    for (char c : base)
        pattern += c == '%' ? std::string("%%") : std::string(1, c);
    pattern += "%0f" + std::string(kOutputFileName);

    std::string text;
    const auto addLine = [&text](std::string_view line) {
        text += line;
        text += "\r\n";
    };
    addLine("-args");
    addLine("-fast");
    addLine("-w+!");
    addLine(pattern);
    for (std::size_t i = 1; i < options.size(); ++i)
        addLine(options[i]);
    addLine("--");
    for (const std::string& fileName : fileNames)
        addLine(*ArgumentFileLine(fileName)); // the caller gives only names it can spell
    try {
        SaveTextFile(argumentFile, text);
    } catch (const std::exception&) {
        return {};
    }
    (void)TFileLauncher::RunWithTimeout(ExifToolPath, {"-@", argumentFile}, Timeout, true);
    // No output file (exiftool read none of the files) is no output. Whatever lies there is read
    // like the child's own output: a regular file only (never through a link, never a FIFO that
    // would block), and no more of it than of standard output.
    try {
        return readRegularFileAtMost(outputFile, kMaxChildOutputBytes).value_or(std::string());
    } catch (const std::exception&) {
        return {};
    }
}

std::optional<std::string> TExifToolUtil::ArgumentFileLine(std::string_view fileName)
{
    const bool lineBreak = fileName.find_first_of("\r\n") != std::string_view::npos;
    if (!lineBreak)
        return std::string(fileName); // a whole line after "--" is taken as it is
    // exiftool's C-string form knows \n, \r, \" and \\, but turns every "$" and "@" into "\$"
    // and "\@"; such a name cannot be spelled.
    if (fileName.find_first_of("$@") != std::string_view::npos)
        return std::nullopt;
    std::string line = "#[CSTR]";
    for (char c : fileName) {
        switch (c) {
        case '\n':
            line += "\\n";
            break;
        case '\r':
            line += "\\r";
            break;
        case '\\':
            line += "\\\\";
            break;
        case '"':
            line += "\\\"";
            break;
        default:
            line += c;
        }
    }
    return line;
}

std::vector<TExifToolBlock> TExifToolUtil::ParseBlocks(std::string_view output)
{
    std::vector<TExifToolBlock> blocks;
    bool open = false;
    for (std::string_view line : splitLines(output)) {
        if (line.starts_with(kVersionLine)) {
            blocks.emplace_back();
            open = true;
            continue;
        }
        if (!open || !line.starts_with('-'))
            continue;
        const std::size_t equals = line.find('=');
        if (equals == std::string_view::npos || equals < 2)
            continue;
        // A value exiftool gives only as a size ("(Binary data 5120 bytes, use -b option to
        // extract)") is no value.
        if (line.find("use -b option to extract") != std::string_view::npos)
            continue;
        const std::string_view name = line.substr(1, equals - 1);
        std::string value = ExifToolUnescapedValue(line.substr(equals + 1));
        TExifToolBlock& block = blocks.back();
        if (name == "Directory")
            block.Directory = value;
        else if (name == "FileName")
            block.FileName = value;
        block.Pairs.emplace_back(name, std::move(value));
    }
    return blocks;
}

std::string ExifToolUnescapedValue(std::string_view value)
{
    if (value.find('\\') == std::string_view::npos)
        return std::string(value);
    std::string plain;
    plain.reserve(value.size());
    for (std::size_t i = 0; i < value.size(); ++i) {
        const char c = value[i];
        if (c != '\\' || i + 1 == value.size()) {
            plain += c;
            continue;
        }
        const char next = value[++i];
        switch (next) {
        case 'n':
            plain += '\n';
            break;
        case 'r':
            plain += '\r';
            break;
        case 't':
            plain += '\t';
            break;
        case '\\':
            plain += '\\';
            break;
        case 'x': {
            const int high =
                i + 2 < value.size() ? HexDigitValue(static_cast<unsigned char>(value[i + 1])) : -1;
            const int low =
                high >= 0 ? HexDigitValue(static_cast<unsigned char>(value[i + 2])) : -1;
            if (low < 0) {
                plain += "\\x"; // no escape: kept as it came
                break;
            }
            if (const char decoded = static_cast<char>(high * 16 + low); decoded != '\0')
                plain += decoded;
            i += 2;
            break;
        }
        default:
            // ExifTool escapes nothing else; anything else is kept as it came.
            plain += '\\';
            plain += next;
        }
    }
    return plain;
}

bool TExifToolUtil::WriteTag(const std::string& fileName, const std::string& tagName,
                             const std::string& value)
{
    RequireExifTool();
    Timeout = kWriteTimeout;
    try {
        (void)TFileLauncher::RunWithTimeout(
            ExifToolPath, {"-overwrite_original", "-" + tagName + "=" + value, "--", fileName},
            Timeout, false);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

} // namespace nmw
