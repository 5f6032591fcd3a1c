// The Timestamp method in real runs: the dates it computes reach the files.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "app/date_time.h"
#include "app/file_system_fixtures.h"
#include "batch/batch_runner.h"
#include "items/batch_list.h"
#include "methods/timestamp.h"
#include "support/temp_dir.h"

namespace nmw {
namespace {

TEST(TimestampBatch, RealRunWritesTheNewTimes_CreatedIsAnItemError)
{
    test::TTempDir dir;
    test::writeFile(dir.file("IMG 2021-07-04 party.jpg"), "a");
    test::writeFile(dir.file("IMG 2019-01-31.jpg"), "b");
    test::writeFile(dir.file("no date.jpg"), "c");
    test::setTimes(dir.file("no date.jpg"), 1000000000, 1000000000);
    TBatchList list;
    for (const char* name : {"IMG 2021-07-04 party.jpg", "IMG 2019-01-31.jpg", "no date.jpg"})
        list.Add(std::make_unique<TRenInfo>(dir.file(name), true)).AnalyzeFile();

    TBatchMethodTimestamp fromName;
    fromName.ApplyTo = TimestampBit(TTimestampApplyTo::modified) |
                       TimestampBit(TTimestampApplyTo::accessed);
    fromName.Change = TTimestampChange::filenamepattern;
    fromName.Pattern = "<Year>-<Month>-<Day>";
    TBatchMethodTimestamp noon;
    noon.ApplyTo = TimestampBit(TTimestampApplyTo::modified);
    noon.Change = TTimestampChange::relative;
    noon.Hour = 12;
    TBatchRunner runner;
    runner.Items = &list;
    runner.Methods = {&fromName, &noon};
    runner.UndoFolder = dir.file("undo");
    runner.Run(false);

    // The time of day of the old value stays; the second method adds twelve hours.
    const auto expectTimes = [&](const char* name, int y, int m, int d) {
        SCOPED_TRACE(name);
        const struct stat st = test::statOf(dir.file(name));
        const TDateTimeParts modified = decodeDateTime(unixToLocalDateTime(
            static_cast<double>(st.st_mtim.tv_sec) + st.st_mtim.tv_nsec / 1e9));
        const TDateTimeParts accessed = decodeDateTime(unixToLocalDateTime(
            static_cast<double>(st.st_atim.tv_sec) + st.st_atim.tv_nsec / 1e9));
        EXPECT_EQ((std::array{modified.year, modified.month, modified.day}),
                  (std::array{y, m, d}));
        EXPECT_EQ((std::array{accessed.year, accessed.month, accessed.day}),
                  (std::array{y, m, d}));
        EXPECT_EQ(std::lround((unixToLocalDateTime(static_cast<double>(st.st_mtim.tv_sec)) -
                               unixToLocalDateTime(static_cast<double>(st.st_atim.tv_sec))) *
                              24),
                  12);
    };
    EXPECT_EQ(list[0].ErrorCode, kErrOk);
    expectTimes("IMG 2021-07-04 party.jpg", 2021, 7, 4);
    EXPECT_EQ(list[1].ErrorCode, kErrOk);
    expectTimes("IMG 2019-01-31.jpg", 2019, 1, 31);
    // Not found in the name: the file is left alone.
    EXPECT_EQ(list[2].ErrorCode, kErrPatternNotFound);
    EXPECT_EQ(test::statOf(dir.file("no date.jpg")).st_mtim.tv_sec, 1000000000);

    // No file system here lets a creation time be set: asking for one fails that item only.
    TBatchMethodTimestamp created;
    created.ApplyTo = TimestampBit(TTimestampApplyTo::created);
    created.Change = TTimestampChange::absolute;
    created.Year = 2001;
    created.Month = 2;
    created.Day = 3;
    runner.Methods = {&created};
    runner.Run(false);
    for (std::size_t i = 0; i < list.Count(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(list[i].ErrorCode, kErrUnknown);
        EXPECT_NE(list[i].ErrorMessage.find("timestamp"), std::string::npos)
            << list[i].ErrorMessage;
    }
    EXPECT_EQ(test::statOf(dir.file("no date.jpg")).st_mtim.tv_sec, 1000000000);
}

} // namespace
} // namespace nmw
