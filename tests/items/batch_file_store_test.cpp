/*
 * Drives the store's class-level functions against real files in a temporary folder and checks
 * texts, refusal messages and cache counters. A GetFileText or GetPdfPages request is checked,
 * read and kept as an entry, and EntryCount and StoreTotalBytes then show what was kept.
 * BeginBatch and EndBatch decide how long entries live. The cache, the PDF reader, the piece size
 * and the settings outlive a single test, so whatever a test changes there has to be put back. PDF
 * tests plug in a lambda as the reader, so no real PDF is parsed.
 */
#include "items/batch_file_store.h"

#include <climits>
#include <filesystem>
#include <stdexcept>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "app/config.h"
#include "app/platform/path_safety.h"
#include "support/temp_dir.h"

namespace nmw {
namespace {

// Each test must start with an empty cache, because a text or failure kept by an earlier test
// would be answered without a read and would upset the counters.
class BatchFileStore : public testing::Test
{
protected:
    void SetUp() override
    {
        savedExtensions_ = Config().scriptReadFileExtensions;
        TBatchFileStore::Clear();
    }
    void TearDown() override
    {
        // The PDF readers installed by some tests capture a local counter by reference. That
        // counter is gone once the test body ends, so the reader must not stay installed.
        Config().scriptReadFileExtensions = savedExtensions_;
        TBatchFileStore::SetPdfPagesReader(nullptr);
        TBatchFileStore::Clear();
    }

    // The message GetFileText throws, or "" when it gives a text.
    static std::string refusal(const std::string& name, std::int64_t offset = 0,
                               std::int64_t count = 0)
    {
        // Only runtime_error is turned into text; another exception type escapes and fails the
        // test. An empty result means the read succeeded, so it can never equal an expected
        // message.
        try {
            (void)TBatchFileStore::GetFileText(name, offset, count);
        } catch (const std::runtime_error& error) {
            return error.what();
        }
        return {};
    }

    test::TTempDir dir_;
    TSortedTextList savedExtensions_;
};

TEST_F(BatchFileStore, RefusesWithItsMessages)
{
    // The target has no extension while the link is called notes.txt. Refusing the link shows that
    // the extension is judged on the resolved file, not on the name asked for.
    const std::string secret = dir_.write("secret", "key");
    std::filesystem::create_symlink(secret, dir_.file("notes.txt"));
    std::filesystem::create_symlink("/etc/hostname", dir_.file("host.txt"));
    std::filesystem::create_directory(dir_.file("folder.txt"));
    // Opening a fifo for reading normally waits for a writer, so a store that opened it without
    // care would hang the test here instead of failing it.
    ASSERT_EQ(mkfifo(dir_.file("pipe.txt").c_str(), 0600), 0);
    dir_.write("readme.md", "# title");
    // Sparse: the size test refuses it before a byte is read.
    const std::string big = dir_.write("big.txt", "");
    // One byte above the limit is the smallest size that must be refused.
    std::filesystem::resize_file(big, TBatchFileStore::kMaxFileBytes + 1);

    // The message spells out the configured list, so this text holds only while exactly these
    // three extensions are approved.
    const std::string kApproved =
        "File extension not in approved list (see Settings). Allowed extensions: .csv;.json;.txt";
    struct TCase
    {
        std::string name;
        std::string path;
        std::int64_t offset;
        std::int64_t count;
        std::string message;
    };
    // Some rows also fix the order of the checks. Both range rows name gone.txt, which does not
    // exist, yet expect the range message, so the range is tested before the file is looked up.
    // LLONG_MAX plus 10 would overflow a signed 64-bit sum. "/usrdata" starts with the letters of
    // "/usr" but is another folder, so it gets as far as "File not found".
    const TCase cases[] = {
        {"empty name", "", 0, 0, "Invalid filename"},
        {"short name", "/a.t", 0, 0, "Invalid filename"},
        {"network path", "//server/share/a.txt", 0, 0, "UNC path not allowed"},
        {"system folder", "/etc/passwd.txt", 0, 0, "Root folder \"/etc\" is not allowed"},
        {"system folder through dots", dir_.file("../../proc/self/status.txt"), 0, 0,
         "Root folder \"/proc\" is not allowed"},
        {"link into a system folder", dir_.file("host.txt"), 0, 0,
         "Root folder \"/etc\" is not allowed"},
        {"no component match", "/usrdata/nothing/x.txt", 0, 0, "File not found"},
        {"extension not approved", dir_.file("readme.md"), 0, 0, kApproved},
        {"link to a name without extension", dir_.file("notes.txt"), 0, 0, kApproved},
        {"missing file", dir_.file("gone.txt"), 0, 0, "File not found"},
        {"folder", dir_.file("folder.txt"), 0, 0, "File not found"},
        {"fifo never blocks", dir_.file("pipe.txt"), 0, 0, "File not found"},
        {"too large", big, 0, 0, "File size exceeds limit (100mb)"},
        {"negative offset", dir_.file("gone.txt"), -1, 5, "Invalid file range"},
        {"range past the largest offset", dir_.file("gone.txt"), LLONG_MAX, 10,
         "Invalid file range"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(refusal(c.path, c.offset, c.count), c.message);
    }
    // Refusals leave nothing in the cache: the next request is checked again.
    EXPECT_EQ(TBatchFileStore::EntryCount(), 0u);
}

TEST_F(BatchFileStore, ReadsWholeFilesAndRanges_EachCachedUnderItsOwnKey)
{
    const std::string file = dir_.write("data.txt", "0123456789");
    // Offset 0 with count 0 asks for the whole file. A range running past the end is cut short, as
    // 8 and 10 give "89", and one starting beyond the end gives an empty text, not an error.
    EXPECT_EQ(TBatchFileStore::GetFileText(file, 0, 0), "0123456789");
    EXPECT_EQ(TBatchFileStore::GetFileText(file, 3, 4), "3456");
    EXPECT_EQ(TBatchFileStore::GetFileText(file, 8, 10), "89");
    EXPECT_EQ(TBatchFileStore::GetFileText(file, 20, 10), "");
    // The empty result is an entry too, which makes four; the bytes are 10 + 4 + 2 + 0 = 16.
    EXPECT_EQ(TBatchFileStore::EntryCount(), 4u);
    EXPECT_EQ(TBatchFileStore::StoreTotalBytes(), 16);

    // The extension test ignores letter case; a relative name is taken from the current folder.
    const std::string upper = dir_.write("DATA2.TXT", "upper");
    EXPECT_EQ(TBatchFileStore::GetFileText(upper, 0, 0), "upper");
    // The current folder belongs to the whole process, so it is restored for the tests that
    // follow.
    const std::filesystem::path saved = std::filesystem::current_path();
    std::filesystem::current_path(dir_.path());
    EXPECT_EQ(TBatchFileStore::GetFileText("./data.txt", 0, 0), "0123456789");
    std::filesystem::current_path(saved);
}

TEST_F(BatchFileStore, ZeroBytes_RefuseWholeReadsOnlyWithinTheProbe)
{
    // The zero byte sits five bytes past the probe. A whole read does not notice it, but a range
    // starting at the probe's end meets it as its sixth byte and is refused.
    std::string late(TBatchFileStore::kBinaryProbeBytes + 10, 'a');
    late[TBatchFileStore::kBinaryProbeBytes + 5] = '\0';
    const std::string lateFile = dir_.write("late.txt", late);
    // The length is given because a string built from the literal alone would stop at the zero
    // byte.
    const std::string earlyFile = dir_.write("early.txt", std::string("ab\0cd", 5));

    EXPECT_EQ(TBatchFileStore::GetFileText(lateFile, 0, 0).size(), late.size());
    EXPECT_EQ(refusal(lateFile, TBatchFileStore::kBinaryProbeBytes, 10), "File is binary");
    EXPECT_EQ(refusal(earlyFile), "File is binary");
    // The failure is kept: the next item's script gets the same answer without a second read.
    std::filesystem::remove(earlyFile);
    EXPECT_EQ(refusal(earlyFile), "File is binary");
    // Only the whole read of late.txt counts; the kept failures add no bytes.
    EXPECT_EQ(TBatchFileStore::StoreTotalBytes(), static_cast<std::int64_t>(late.size()));
}

// An entry read in one run serves the next run and is dropped when that one ends. Being used in
// the second run does not lengthen its life, so the third run sees the changed file.
TEST_F(BatchFileStore, EntriesLiveForTheReadingRunAndTheNext_AndStopCounting)
{
    const std::string file = dir_.write("list.txt", "first");

    TBatchFileStore::BeginBatch();
    EXPECT_EQ(TBatchFileStore::GetFileText(file, 0, 0), "first");
    TBatchFileStore::EndBatch();

    test::writeFile(file, "second!");
    TBatchFileStore::BeginBatch();
    EXPECT_EQ(TBatchFileStore::GetFileText(file, 0, 0), "first"); // answered from the cache
    TBatchFileStore::EndBatch();
    EXPECT_EQ(TBatchFileStore::EntryCount(), 0u);
    EXPECT_EQ(TBatchFileStore::StoreTotalBytes(), 0);

    TBatchFileStore::BeginBatch();
    EXPECT_EQ(TBatchFileStore::GetFileText(file, 0, 0), "second!");
    TBatchFileStore::EndBatch();
    // Run three did the reading, so its entry outlives this EndBatch: "second!" is 7 bytes.
    EXPECT_EQ(TBatchFileStore::StoreTotalBytes(), 7);

    TBatchFileStore::Clear();
    EXPECT_EQ(TBatchFileStore::EntryCount(), 0u);
    EXPECT_EQ(TBatchFileStore::StoreTotalBytes(), 0);
}

// A read goes a piece at a time and asks its caller between pieces; a read given up half way
// leaves nothing in the cache, and the next request reads the file afresh.
TEST_F(BatchFileStore, ReadsInPieces_AndAReadGivenUpIsNotKept)
{
    // Four-byte pieces let a tiny file need several. The destructor puts the normal size back even
    // when the test leaves early, since the setting is shared by later reads.
    struct TPieces
    {
        TPieces() { TBatchFileStore::ReadPieceBytes = 4; }
        ~TPieces() { TBatchFileStore::ReadPieceBytes = TBatchFileStore::kReadPieceBytes; }
    } pieces;
    const std::string file = dir_.write("pieces.txt", "0123456789abcdefghij");
    int asked = 0;
    // The counter runs on across both reads. The first read stops at its third question; the
    // second starts with asked at 3, so its first question already stops it.
    const TKeepGoing stopThird = [&asked] { return ++asked < 3; };
    EXPECT_THROW((void)TBatchFileStore::GetFileText(file, 0, 0, stopThird), TWorkStopped);
    EXPECT_THROW((void)TBatchFileStore::GetFileText(file, 1, 15, stopThird), TWorkStopped);
    EXPECT_EQ(TBatchFileStore::EntryCount(), 0u);
    EXPECT_EQ(TBatchFileStore::StoreTotalBytes(), 0);

    // Asked between pieces only: five pieces, four questions.
    asked = 0;
    const TKeepGoing count = [&asked] { return ++asked > 0; };
    EXPECT_EQ(TBatchFileStore::GetFileText(file, 0, 0, count), "0123456789abcdefghij");
    EXPECT_EQ(asked, 4);
    EXPECT_EQ(TBatchFileStore::GetFileText(file, 1, 15, count), "123456789abcdef");
    // By now asked is far past 3, so any question would stop this read. Getting the text shows
    // that a cached answer asks nothing.
    EXPECT_EQ(TBatchFileStore::GetFileText(file, 0, 0, stopThird), "0123456789abcdefghij");
    EXPECT_EQ(TBatchFileStore::StoreTotalBytes(), 35);

    // A zero byte in a later piece of a range is found, and the failure is kept.
    const std::string zero = dir_.write("zero.txt", std::string("0123456789\0bcdef", 16));
    // From offset 2 the pieces cover bytes 2-5, 6-9 and 10-13, so the zero byte at 10 opens the
    // third piece.
    EXPECT_EQ(refusal(zero, 2, 14), "File is binary");
    EXPECT_EQ(refusal(zero, 2, 14), "File is binary");
    // The failure belongs to the refused range only; another range of the same file is still read.
    EXPECT_EQ(TBatchFileStore::GetFileText(zero, 0, 10), "0123456789");
}

TEST_F(BatchFileStore, PdfPages_AReadGivenUpIsNotKept)
{
    int reads = 0;
    // The count goes up before the question, so an abandoned read is counted as well. One
    // abandoned and one finished read make 2, and the last request adds none.
    TBatchFileStore::SetPdfPagesReader([&reads](const std::string&, const TKeepGoing& keepGoing) {
        ++reads;
        CheckKeepGoing(keepGoing);
        return std::vector<std::string>{"page"};
    });
    const std::string pdf = dir_.write("doc.pdf", "%PDF-1.4");
    EXPECT_THROW((void)TBatchFileStore::GetPdfPages(pdf, 0, [] { return false; }), TWorkStopped);
    EXPECT_EQ(TBatchFileStore::EntryCount(), 0u);
    EXPECT_EQ(TBatchFileStore::GetPdfPages(pdf, 1, [] { return true; }), "page");
    EXPECT_EQ(TBatchFileStore::GetPdfPages(pdf, 1), "page");
    EXPECT_EQ(reads, 2);
    EXPECT_EQ(TBatchFileStore::StoreTotalBytes(), 4);
}

// A PDF within the size limit can still show more text than that (its streams inflate): a
// selection of more than 100 MB is refused with the size message, a smaller page is given.
TEST_F(BatchFileStore, PdfPages_TextOverTheLimitIsRefused)
{
    // Two halves do not exceed the limit by themselves. The two-byte line break joining the pages
    // takes the full selection over it.
    constexpr std::size_t kHalf = TBatchFileStore::kMaxFileBytes / 2;
    TBatchFileStore::SetPdfPagesReader([](const std::string&, const TKeepGoing&) {
        return std::vector<std::string>{std::string(kHalf, 'a'), std::string(kHalf, 'b')};
    });
    const std::string pdf = dir_.write("wide.pdf", "%PDF-1.4");
    EXPECT_EQ(TBatchFileStore::GetPdfPages(pdf, 2).size(), kHalf);
    try {
        (void)TBatchFileStore::GetPdfPages(pdf, 0);
        ADD_FAILURE() << "no refusal";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "File size exceeds limit (100mb)");
    }
}

TEST_F(BatchFileStore, PdfPages_SelectJoinAndRefuse)
{
    int reads = 0;
    TBatchFileStore::SetPdfPagesReader([&reads](const std::string& path, const TKeepGoing&) {
        ++reads;
        if (path.ends_with("broken.pdf"))
            throw std::runtime_error("Damaged PDF");
        return std::vector<std::string>{"one", "two", "three"};
    });
    const std::string pdf = dir_.write("doc.pdf", "%PDF-1.4");
    // Page 0 means all pages joined by line breaks, and single pages count from 1. A number
    // outside the document gives an empty text.
    EXPECT_EQ(TBatchFileStore::GetPdfPages(pdf, 0), "one\r\ntwo\r\nthree");
    EXPECT_EQ(TBatchFileStore::GetPdfPages(pdf, 2), "two");
    EXPECT_EQ(TBatchFileStore::GetPdfPages(pdf, 4), "");
    EXPECT_EQ(TBatchFileStore::GetPdfPages(pdf, -1), "");
    EXPECT_EQ(reads, 1);
    // The pages count as 3 + 3 + 5 = 11 bytes; the line breaks of the joined text are not
    // included. One reader call served all four requests.
    EXPECT_EQ(TBatchFileStore::StoreTotalBytes(), 11);

    const std::string text = dir_.write("doc.txt", "x");
    EXPECT_THROW(
        {
            try {
                (void)TBatchFileStore::GetPdfPages(text, 0);
            } catch (const std::runtime_error& e) {
                EXPECT_STREQ(e.what(),
                             "This method can only be used on files with the .pdf file extension");
                // Rethrown so that the outer check sees the exception after its message was
                // compared.
                throw;
            }
        },
        std::runtime_error);
    const std::string broken = dir_.write("broken.pdf", "%PDF");
    EXPECT_THROW((void)TBatchFileStore::GetPdfPages(broken, 1), std::runtime_error);
    EXPECT_THROW((void)TBatchFileStore::GetPdfPages(broken, 1), std::runtime_error);
    // The .txt file never reached the reader, and the second request for the broken file got the
    // kept failure, so only one call was added.
    EXPECT_EQ(reads, 2);
}

TEST(SystemFolders, CompareWholeComponents)
{
    struct TCase
    {
        std::string_view path;
        std::string_view root; // "" = allowed
    };
    constexpr TCase kCases[] = {
        {"/", "/"},
        {"//", "/"},
        {"/etc", "/etc"},
        {"/etc/x", "/etc"},
        {"/lib32/x", "/lib32"},
        {"/libexec", "/libexec"},
        {"/var/lib", "/var"},
        {"/usrdata/x", ""},
        {"/etcetera", ""},
        {"/home/u/etc/x", ""},
        {"/tmp/x", ""},
        {"relative/etc", ""},
    };
    for (const TCase& c : kCases) {
        SCOPED_TRACE(c.path);
        // No match becomes "", which lets one table hold refused and allowed paths.
        EXPECT_EQ(systemFolderOf(c.path).value_or(""), c.root);
    }
    EXPECT_NO_THROW(TBatchFileStore::CheckFolderAllowed("/tmp"));
    EXPECT_THROW(TBatchFileStore::CheckFolderAllowed("/proc/self"), std::runtime_error);
    EXPECT_THROW(TBatchFileStore::CheckFolderAllowed("/"), std::runtime_error);
}

} // namespace
} // namespace nmw
