/*
 * Asks TMetaFileFactory for readers by file name or extension and compares the class made, its
 * file kinds and the type description with fixed expectations. The lookups work on the name alone,
 * so most names here belong to no existing file; only the ExifTool check writes one to load it.
 * The factory and the key dictionary are used through static functions, so a key that one test
 * registers is not tied to the life of its reader. The tests therefore use key names of their own
 * and do not depend on their order.
 */
#include "metadata/reader_factory.h"

#include <string>
#include <typeinfo>

#include <gtest/gtest.h>

#include "metadata/exiftool_meta.h"
#include "metadata/formats/matroska_reader.h"
#include "metadata/formats/otf_reader.h"
#include "metadata/formats/pdf_reader.h"
#include "metadata/formats/qtff_reader.h"
#include "metadata/jpeg_reader.h"
#include "support/temp_dir.h"

namespace nmw {
namespace {

using enum TMetaFileType;

// Upper and lower case are equal, directories are ignored and the last dot decides. Kinds are
// known even for some types without a reader, such as text files.
TEST(MetaFileFactory, PicksReaderAndKinds_ByExtensionAlone)
{
    // "none" stands for a null result, which is the normal answer for a type that no reader
    // handles.
    enum class Reader { none, exifTool, jpeg, qtff, matroska, otf, pdf };
    struct Case
    {
        std::string_view fileName;
        Reader reader;
        TMetaFileTypes kinds;
    };
    // One reader class can serve several registrations with different kinds: .mp4 is video and
    // audio, .m4a audio alone, and both give the same class.
    const Case cases[] = {
        {"Photo.JPG", Reader::jpeg, {mftImage}},
        {"/some/dir/photo.jpg", Reader::jpeg, {mftImage}},
        {"stereo.jps", Reader::jpeg, {mftImage}},
        {"clip.mp4", Reader::qtff, {mftVideo, mftAudio}},
        {"song.m4a", Reader::qtff, {mftAudio}},
        {"movie.WebM", Reader::matroska, {mftVideo}},
        {"font.ttf", Reader::otf, {mftOther}},
        {"report.pdf", Reader::pdf, {mftDocument}},
        {"scan.pcx", Reader::exifTool, {mftImage}},
        {"speech.ape", Reader::exifTool, {mftAudio}},
        {"cam.M2TS", Reader::exifTool, {mftVideo}},
        {"old.doc", Reader::exifTool, {mftDocument}},
        {"notes.txt", Reader::none, {mftDocument}},
        {"table.CSV", Reader::none, {mftDocument}},
        {"archive.zip", Reader::none, {mftUnknown}},
        {"Makefile", Reader::none, {mftUnknown}},
        {".jpg", Reader::none, {mftUnknown}},      // a hidden file, no extension
        {".hidden.jpg", Reader::jpeg, {mftImage}}, // the last dot counts
        {"dir.jpg/README", Reader::none, {mftUnknown}},
        {"trailing.", Reader::none, {mftUnknown}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fileName);
        const std::unique_ptr<TMetaData> reader = TMetaFileFactory::CreateForFile(c.fileName);
        const std::string_view ext = TMetaFileFactory::ExtensionOf(c.fileName);
        // A plain pointer keeps the typeid operand free of the smart pointer's operator call. It
        // may be null here and is dereferenced only after the checks below.
        const TMetaData* made = reader.get();
        // Checked before the switch, so it also covers names that get no reader.
        EXPECT_EQ(TMetaFileFactory::GetFileTypes(ext), c.kinds);
        switch (c.reader) {
        case Reader::none:
            EXPECT_EQ(reader, nullptr);
            break;
        case Reader::otf:
        case Reader::pdf:
            // Must stop the test on null, because typeid of a dereferenced null pointer throws
            // std::bad_typeid.
            ASSERT_NE(reader, nullptr);
            // typeid compares the exact dynamic class, so a reader derived from the expected one
            // would not pass.
            EXPECT_EQ(typeid(*made), c.reader == Reader::otf ? typeid(TOtfMeta) : typeid(TPdfMeta));
            EXPECT_EQ(reader->FileTypes(), c.kinds);
            break;
        case Reader::jpeg:
            ASSERT_NE(reader, nullptr);
            EXPECT_EQ(typeid(*made), typeid(TJpegMeta));
            EXPECT_EQ(reader->FileTypes(), c.kinds);
            break;
        case Reader::exifTool:
            ASSERT_NE(reader, nullptr);
            EXPECT_EQ(typeid(*made), typeid(TExifToolMeta));
            EXPECT_EQ(reader->FileTypes(), c.kinds);
            break;
        case Reader::qtff:
        case Reader::matroska:
            ASSERT_NE(reader, nullptr);
            EXPECT_EQ(typeid(*made),
                      c.reader == Reader::qtff ? typeid(TQtffMeta) : typeid(TMatroskaMeta));
            EXPECT_EQ(reader->FileTypes(), c.kinds);
            break;
        }
    }
}

TEST(MetaFileFactory, RegistersAllExtensions_InLowerCaseWithTheirDot)
{
    const auto exts = TMetaFileFactory::RegisteredExtensions();
    // The exact number makes an added, lost or doubled registration show up; it has to change
    // together with the table.
    EXPECT_EQ(exts.size(), 123u);
    for (const std::string& ext : exts) {
        SCOPED_TRACE(ext);
        // Asserts a dot and at least one more character, which also makes the access to ext[0]
        // valid.
        ASSERT_GE(ext.size(), 2u);
        EXPECT_EQ(ext[0], '.');
        EXPECT_EQ(ext.find_first_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ"), std::string::npos);
    }
    // Extensions of one registration share one entry.
    EXPECT_EQ(TMetaFileFactory::Find(".tif"), TMetaFileFactory::Find(".NEF"));
    // Similar names do not imply one entry: .wmv and .wma are registered apart.
    EXPECT_NE(TMetaFileFactory::Find(".wmv"), TMetaFileFactory::Find(".wma"));
}

TEST(MetaFileFactory, CreatedReader_RegistersItsKeysUnderItsKinds)
{
    const auto reader = TMetaFileFactory::CreateForExtension(".FLAC");
    ASSERT_NE(reader, nullptr);
    // Storing a value also enters its key in the dictionary under the reader's kinds, here audio.
    // The odd name makes sure that no real reader has registered it already.
    reader->AddValue("FactoryTestFlacKey", "1");
    const auto audio = TMetaDataDictionary::GetAllKeyNamesOfKind(mftAudio);
    EXPECT_NE(std::find(audio.begin(), audio.end(), "FactoryTestFlacKey"), audio.end());

    // An ExifTool-only reader stores nothing of its own.
    test::TTempDir dir;
    const auto pcx = TMetaFileFactory::CreateForFile("scan.pcx");
    // Loading must succeed quietly, although this reader leaves Values empty.
    pcx->LoadFromFile(dir.write("scan.pcx", "\x0A\x05\x01\x08"));
    EXPECT_TRUE(pcx->Values.empty());
}

// The name from the shell comes first, then the factory's own override, then the extension in
// capitals. The two lambdas stand in for the desktop, so these four results are the same on every
// machine.
TEST(MetaFileFactory, TypeDescription_FallsBackToOverrideThenExtension)
{
    auto noShell = [](std::string_view) { return std::string(); };
    auto shell = [](std::string_view) { return std::string("Shell name"); };
    EXPECT_EQ(TMetaFileFactory::GetTypeDescription("3d.JPS", noShell), "JPEG Stereo image");
    // .jps has an override, but a name from the shell still wins over it.
    EXPECT_EQ(TMetaFileFactory::GetTypeDescription("3d.jps", shell), "Shell name");
    EXPECT_EQ(TMetaFileFactory::GetTypeDescription("file.xyz", noShell), ".XYZ");
    // Without an extension there is nothing left to fall back to, so the text is empty.
    EXPECT_EQ(TMetaFileFactory::GetTypeDescription("Makefile", noShell), "");

    // The desktop's own database: a known type has a name, an unknown one falls back.
    EXPECT_FALSE(TMetaFileFactory::GetTypeDescription("photo.png").empty());
    // ".PNG" is what the fallback would give, so any other text proves that the desktop's database
    // answered. This needs a machine whose database knows the type.
    EXPECT_NE(TMetaFileFactory::GetTypeDescription("photo.png"), ".PNG");
    EXPECT_EQ(TMetaFileFactory::GetTypeDescription("data.qqzz9"), ".QQZZ9");
}

} // namespace
} // namespace nmw
