// The Timestamp method in real runs: the dates it computes reach the files.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "app/date_time.h"
#include "app/value_format.h"
#include "app/file_system_fixtures.h"
#include "batch/run/batch_runner.h"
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
    // 2001-09-09 03:46:40 in Berlin, the tests' zone: the time of day the new dates keep.
    for (const char* name : {"IMG 2021-07-04 party.jpg", "IMG 2019-01-31.jpg", "no date.jpg"})
        test::setTimes(dir.file(name), 1000000000, 1000000000);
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
    const auto expectTimes = [&](const char* name, const char* accessed, const char* modified) {
        SCOPED_TRACE(name);
        const struct stat st = test::statOf(dir.file(name));
        const auto local = [](const timespec& t) {
            return DateTimeToText(
                unixToLocalDateTime(static_cast<double>(t.tv_sec) + t.tv_nsec / 1e9));
        };
        EXPECT_EQ(local(st.st_atim), accessed);
        EXPECT_EQ(local(st.st_mtim), modified);
    };
    EXPECT_EQ(list[0].ErrorCode, kErrOk);
    expectTimes("IMG 2021-07-04 party.jpg", "2021-07-04 03:46:40", "2021-07-04 15:46:40");
    EXPECT_EQ(list[1].ErrorCode, kErrOk);
    expectTimes("IMG 2019-01-31.jpg", "2019-01-31 03:46:40", "2019-01-31 15:46:40");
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
        EXPECT_NE(list[i].ErrorMessage.str().find("timestamp"), std::string::npos)
            << list[i].ErrorMessage;
    }
    EXPECT_EQ(test::statOf(dir.file("no date.jpg")).st_mtim.tv_sec, 1000000000);
}

} // namespace
} // namespace nmw
