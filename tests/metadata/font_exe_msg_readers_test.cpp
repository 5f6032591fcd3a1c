// The OpenType, executable and MSG readers on small files built byte by byte.

#include <gtest/gtest.h>

#include <string>

#include "metadata/formats/eml_reader.h"
#include "metadata/formats/exe_reader.h"
#include "metadata/formats/msg_reader.h"
#include "metadata/formats/otf_reader.h"
#include "support/binary_builders.h"
#include "support/media_bytes.h"
#include "support/temp_dir.h"

namespace nmw {
namespace {

using test::TFontName;

std::string get(const TMetaData& reader, std::string_view key)
{
    const std::string* value = reader.Values.find(key);
    return value ? *value : std::string("<none>");
}

template <class TReader> std::unique_ptr<TReader> load(const std::string& bytes)
{
    return test::loadBytes<TReader>(bytes);
}

TEST(OtfMeta, ReadsNameRecordsInTableOrder)
{
    const auto font = load<TOtfMeta>(test::buildFont({
        {3, 1, 0x409, 1, "Sans"},
        {3, 1, 0x409, 4, "Sans Bold"},
        {3, 1, 0x409, 6, "Sans-Bold"},
        {3, 1, 0x409, 20, "Other-PS"},
        {3, 1, 0x409, 15, "fifteen"},
        {3, 1, 0x409, 25, "twenty-five"},
        {1, 0, 0, 2, "Bold"}, // Macintosh: the legacy 8-bit reader
        {3, 1, 0x409, 2, "Gras"},
    }));
    EXPECT_EQ(get(*font, "FontFamily"), "Sans");
    EXPECT_EQ(get(*font, "FontName"), "Sans Bold");
    EXPECT_EQ(get(*font, "PostScriptFontName"), "Sans-Bold");
    EXPECT_EQ(get(*font, "FontSubfamily"), "Bold");
    EXPECT_EQ(font->Values.size(), 4u);
}

TEST(OtfMeta, OtherHeadersAndEmptyOrBrokenTablesStoreNothing)
{
    EXPECT_TRUE(load<TOtfMeta>(test::buildFont({{3, 1, 0, 1, "A"}}, "ttcf"))->Values.empty());
    EXPECT_EQ(get(*load<TOtfMeta>(test::buildFont({{3, 1, 0, 1, "A"}}, "OTTO")), "FontFamily"),
              "A");
    EXPECT_TRUE(load<TOtfMeta>(test::buildFont({}))->Values.empty());
    // A naming table said to run far past the end of the file is refused before any copy.
    std::string font = test::buildFont({{3, 1, 0, 1, "A"}});
    font.replace(40, 4, std::string("\x7F\xFF\xFF\xFF", 4));
    const auto broken = load<TOtfMeta>(font);
    EXPECT_TRUE(broken->Values.empty());
    EXPECT_FALSE(broken->loadError().empty());
    // A string running past the table gives the bytes there; one starting past it, nothing.
    std::string longer = test::buildFont({{3, 1, 0, 1, "Sans"}});
    longer.replace(58, 2, std::string("\x00\x0A", 2));
    EXPECT_EQ(get(*load<TOtfMeta>(longer), "FontFamily"), "Sans");
    std::string past = test::buildFont({{3, 1, 0, 1, "Sans"}});
    past.replace(60, 2, std::string("\x00\x64", 2));
    EXPECT_EQ(get(*load<TOtfMeta>(past), "FontFamily"), "<none>");
}

TEST(ExeMeta, ReadsTheVersionStrings)
{
    struct Case
    {
        std::string_view productVersion, version, major, minor;
    };
    const Case cases[] = {
        {"2.5.0.1", "2.5.0.1", "2", "5"},
        {"1.2", "1.2", "1", "2"},
        {"7", "7", "7", "<none>"},
        {"", "<none>", "<none>", "<none>"},
    };
    test::TTempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.productVersion);
        std::vector<std::pair<std::string, std::string>> strings = {{"CompanyName", "Quentara"},
                                                                    {"FileDescription", "Renamer"},
                                                                    {"FileVersion", "4.24.0.0"},
                                                                    {"ProductName", "Namewright"}};
        if (!c.productVersion.empty())
            strings.emplace_back("ProductVersion", std::string(c.productVersion));
        const std::string path = dir.write("app.exe", test::buildPe(test::versionInfo(strings)));
        TExeMeta exe;
        exe.LoadFromFile(path);
        EXPECT_EQ(get(exe, "Product"), "Namewright");
        EXPECT_EQ(get(exe, "Company"), "Quentara");
        EXPECT_EQ(get(exe, "Description"), "Renamer");
        EXPECT_EQ(get(exe, "FileVersion"), "4.24.0.0");
        EXPECT_EQ(get(exe, "Version"), c.version);
        EXPECT_EQ(get(exe, "VersionMajor"), c.major);
        EXPECT_EQ(get(exe, "VersionMinor"), c.minor);
    }
}

TEST(ExeMeta, NonImagesThrowAndBrokenResourcesEnd)
{
    test::TTempDir dir;
    TExeMeta elf;
    EXPECT_THROW(elf.LoadFromFile(dir.write("tool.exe", "\x7F"
                                                        "ELF and so on")),
                 TCorruptData);
    // Loading from a stream stores nothing: the reader works on the file.
    const std::string image = test::buildPe(test::versionInfo({{"ProductName", "X"}}));
    EXPECT_TRUE(load<TExeMeta>(image)->Values.empty());

    // Every block length and directory offset of the image, set to absurd values one at a
    // time, ends in TCorruptData or fewer values, never in a read outside the bytes.
    for (std::size_t at = 0x200; at < image.size(); at += 2) {
        for (const char* bad : {"\xFF\xFF", "\x00\x00", "\x06\x00"}) {
            std::string damaged = image;
            damaged.replace(at, 2, std::string(bad, 2));
            const TByteSource source = TByteSource::fromMemory(test::bytesOf(damaged));
            TExeMeta exe;
            try {
                exe.ReadVersionResource(source.reader());
            } catch (const TCorruptData&) {
                // the damage was found; what was read before does not matter here
            }
        }
    }
}

std::string headers(std::string_view from, std::size_t size)
{
    std::string text = "From: " + std::string(from) +
                       "\r\nSubject: Hello\r\nDate: Tue, 17 May 2023 10:20:30 +0200\r\n";
    text += "X-Padding: " + std::string(size - text.size() - 15, 'p') + "\r\n\r\n";
    return test::utf16(text, false);
}

TEST(MsgMeta, TransportHeadersGoToTheMailChild)
{
    for (const std::size_t size : {std::size_t{500}, std::size_t{2048}, std::size_t{3000}}) {
        SCOPED_TRACE(size);
        // 500 characters (1,000 bytes) in the mini stream, 2,048 (exactly the cutoff) and 3,000
        // in regular sectors.
        const auto msg = load<TMsgMeta>(test::buildCompoundFile({
            {"__substg1.0_0037001F", test::utf16("Subject", false)},
            {"__substg1.0_007D001F", headers("Ann <a1>", size)},
        }));
        EXPECT_TRUE(msg->Values.empty());
        EXPECT_EQ(msg->GetValue("From"), "Ann <a1>");
        EXPECT_EQ(msg->GetValue("FromName"), "Ann");
        EXPECT_EQ(msg->GetValue("FromEmail"), "a1");
        EXPECT_EQ(msg->GetValue("Subject"), "Hello");
        EXPECT_EQ(msg->GetValue("DateTime"), "2023-05-17T10:20:30+02:00");
        ASSERT_EQ(msg->Children.size(), 1u);
        EXPECT_EQ(typeid(msg->Children[0]), typeid(TEmlMeta));
    }
}

TEST(MsgMeta, FirstHeadersStreamWinsAndUnsentMessagesStoreNothing)
{
    const auto msg = load<TMsgMeta>(test::buildCompoundFile({
        {"__substg1.0_007D001F", headers("Attached <at>", 400)},
        {"__substg1.0_007D001F", headers("Outer <out>", 400)},
    }));
    EXPECT_EQ(msg->GetValue("FromEmail"), "at");
    EXPECT_TRUE(
        load<TMsgMeta>(test::buildCompoundFile({{"__substg1.0_0037001F", "x"}}))->Children.empty());
    EXPECT_TRUE(load<TMsgMeta>("\xD0\xCF\x11\xE0 too short")->Children.empty());
}

TEST(MsgMeta, LoopingAndOutOfRangeChainsEnd)
{
    const std::string good = test::buildCompoundFile({
        {"__substg1.0_007D001F", headers("Ann <a1>", 3000)},
    });
    // A directory chain that starts at the end-of-chain mark stores nothing.
    std::string noDirectory = good;
    noDirectory.replace(48, 4, std::string("\xFE\xFF\xFF\xFF", 4));
    EXPECT_TRUE(load<TMsgMeta>(noDirectory)->Children.empty());
    // Every FAT entry pointing to itself: each chain stops at its first sector.
    std::string looping = good;
    for (std::size_t i = 0; i < 128; ++i) {
        std::string self;
        test::putLe(self, i, 4);
        looping.replace(512 + 4 * i, 4, self);
    }
    load<TMsgMeta>(looping);
    // Sector shifts that would make sectors of gigabytes are refused.
    std::string huge = good;
    huge.replace(30, 2, std::string("\x1F\x00", 2));
    EXPECT_TRUE(load<TMsgMeta>(huge)->Children.empty());
    // A FAT sector beyond the end of the file ends the load as corrupt.
    std::string cut = good;
    cut.replace(76, 4, std::string("\x00\x00\x10\x00", 4));
    const auto cutMsg = load<TMsgMeta>(cut);
    EXPECT_TRUE(cutMsg->Children.empty());
    EXPECT_FALSE(cutMsg->loadError().empty());
}

} // namespace
} // namespace nmw
