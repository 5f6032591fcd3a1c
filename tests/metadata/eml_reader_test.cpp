// The mail header reader on message texts whose expected values are written beside them.

#include <gtest/gtest.h>

#include <string>

#include "metadata/formats/eml_reader.h"
#include "support/media_bytes.h"

namespace nmw {
namespace {

// Holds the reader after a load, so a test can ask for stored values by key and also look at
// loadError(). The reader sits behind a pointer, and load() hands the whole struct back by value.
struct TMail
{
    std::unique_ptr<TEmlMeta> reader = std::make_unique<TEmlMeta>();
    std::string get(std::string_view key) const
    {
        const std::string* value = reader->Values.find(key);
        return value ? *value : std::string("<none>");
    }
};

// A date the reader refuses does not leave here as an exception; the test finds it in the reader's
// loadError().
TMail load(std::string_view text)
{
    TMail mail;
    const TByteSource source = TByteSource::fromMemory(test::bytesOf(text));
    mail.reader->LoadFromStream(source.reader());
    return mail;
}

TEST(EmlMeta, ReadsTheKeptHeaders)
{
    const TMail mail = load("Received: from relay\r\n"
                            "Message-ID: <x@y>\r\n"
                            "From: Ann <a1>\r\n"
                            "To: a1, b2\r\n"
                            "Cc: \"Doe, Jane\" <jd>, bob\r\n"
                            "Subject: =?utf-8?B?w6l0w6k=?=\r\n"
                            "Subject: second\r\n"
                            "Thread-Topic: Hello\r\n"
                            "\tWorld\r\n"
                            "date: Tue, 17 May 2023 10:20:30 +0200\r\n"
                            "X-Mailer: =?iso-8859-1?Q?caf=E9_noir?=\r\n"
                            "\r\n"
                            "Bcc: body@text\r\n");
    EXPECT_EQ(mail.get("From"), "Ann <a1>");
    EXPECT_EQ(mail.get("FromName"), "Ann");
    EXPECT_EQ(mail.get("FromEmail"), "a1");
    // An address without a display name serves as its own name, so "a1, b2" fills both lists,
    // joined by a comma without a blank.
    EXPECT_EQ(mail.get("ToName"), "a1,b2");
    EXPECT_EQ(mail.get("ToEmail"), "a1,b2");
    // The comma inside the quotes does not split the entry, and the quotes stay in the name.
    EXPECT_EQ(mail.get("CcName"), "\"Doe, Jane\",bob");
    EXPECT_EQ(mail.get("CcEmail"), "jd,bob");
    // The base64 word w6l0w6k= holds the bytes C3 A9 74 C3 A9. The first Subject wins over the
    // second.
    EXPECT_EQ(mail.get("Subject"), "\xC3\xA9t\xC3\xA9");
    // The folded line is joined without its line break and tab, and nothing is put in between.
    EXPECT_EQ(mail.get("Thread-Topic"), "HelloWorld");
    // Header names match in any case, here "date". The weekday is not checked: 17 May 2023 was a
    // Wednesday.
    EXPECT_EQ(mail.get("DateTime"), "2023-05-17T10:20:30+02:00");
    // In Q data "_" stands for a blank, and the Latin-1 byte E9 becomes the UTF-8 pair C3 A9.
    EXPECT_EQ(mail.get("X-Mailer"), "caf\xC3\xA9 noir");
    EXPECT_EQ(mail.get("Received"), "<none>");
    EXPECT_EQ(mail.get("Message-ID"), "<none>");
    // This line follows the blank line, so it belongs to the body.
    EXPECT_EQ(mail.get("Bcc"), "<none>");
}

TEST(EmlMeta, LastHeaderWithoutBlankLineAndEndingLines)
{
    EXPECT_EQ(load("Subject: a\nFrom: b").get("From"), "b");
    EXPECT_EQ(load("Subject: a\rnot a header\rFrom: b").get("From"), "<none>");
    // A line with an empty header name ends the reading, so the Subject after it is not stored.
    EXPECT_EQ(load(": x\nSubject: a").get("Subject"), "<none>");
    EXPECT_TRUE(load("").reader->Values.empty());
}

// Three outcomes: a full date and time is converted, a text lacking the seconds or the whole time
// comes back unchanged, and an unknown month, hour 24 or 29 February in a common year throws
// TCorruptData.
TEST(EmlMeta, ConvertMailDate_KeepsOffsetAndRefusesImpossibleDates)
{
    struct Case
    {
        std::string_view input, expected;
    };
    const Case cases[] = {
        {"17 May 2023 10:20:30 -0800", "2023-05-17T10:20:30-08:00"},
        {"Tue, 17 May 2023 10:20 +0200", "Tue, 17 May 2023 10:20 +0200"},
        {"Wed, 1 Mar 2023 01:02:03 +0530 (IST)", "2023-03-01T01:02:03+05:30"},
        {"Wed, 1 Mar 2023 01:02:03 GMT", "2023-03-01T01:02:03+00:00"},
        {"Mon, 2 Jan 2023", "Mon, 2 Jan 2023"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        EXPECT_EQ(TEmlMeta::ConvertMailDate(c.input), c.expected);
    }
    EXPECT_THROW(TEmlMeta::ConvertMailDate("Tue, 17 Foo 2023 10:20:30 +0200"), TCorruptData);
    EXPECT_THROW(TEmlMeta::ConvertMailDate("Tue, 17 May 2023 24:00:00 +0200"), TCorruptData);
    EXPECT_THROW(TEmlMeta::ConvertMailDate("Tue, 29 Feb 2023 10:00:00 +0200"), TCorruptData);

    // An impossible date ends the load; what was stored before it stays.
    const TMail mail = load("Subject: s\nDate: 17 Foo 2023 10:20:30 +0200\nFrom: f\n");
    EXPECT_EQ(mail.get("Subject"), "s");
    EXPECT_EQ(mail.get("DateTime"), "<none>");
    EXPECT_EQ(mail.get("From"), "<none>");
    EXPECT_FALSE(mail.reader->loadError().empty());
}

// Broken words come back as they stand, while damage inside a closed word costs only the damaged
// part: "=ZZ" turns into "?", a cut "=4" stays, and the "*" in base64 is skipped.
TEST(EmlMeta, DecodeEncodedWords_NeverReadsPastItsInput)
{
    struct Case
    {
        std::string_view name, input, expected;
    };
    const Case cases[] = {
        {"blank between words stays", "=?utf-8?Q?a?= =?utf-8?Q?b?=", "a b"},
        {"unclosed word", "x =?utf-8?Q?abc", "x =?utf-8?Q?abc"},
        {"only a start", "=?", "=?"},
        {"charset only", "=?utf-8?", "=?utf-8?"},
        {"unknown encoding", "=?utf-8?X?abc?=", "=?utf-8?X?abc?="},
        {"equals at the end of Q data", "=?utf-8?Q?a=4?=", "a=4"},
        {"bad hex in Q data", "=?utf-8?Q?=ZZb?=", "?b"},
        {"base64 with junk", "=?UTF-8?b?w6l*0w6k?=", "\xC3\xA9t\xC3\xA9"},
        {"Windows name through the alias table", "=?windows-1252?Q?=80?=", "\xE2\x82\xAC"},
        {"Korean Windows name", "=?ks_c_5601-1987?B?x9Gx2w==?=", "\xED\x95\x9C\xEA\xB8\x80"},
        {"Mac name", "=?x-mac-roman?Q?=8E?=", "\xC3\xA9"},
        {"unknown charset keeps the bytes", "=?x-unknown?Q?=41?=", "A"},
        {"empty data",
         "=?utf-8?Q?"
         "?=",
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TEmlMeta::DecodeEncodedWords(c.input), c.expected);
    }
}

// The blank line ends the headers, so the 4,194,304 body bytes add no value.
TEST(EmlMeta, ReadsOnlyTheHeaderBlockOfALargeMessage)
{
    std::string text = "Subject: big\r\n\r\n";
    text += std::string(4u * 1024 * 1024, 'x');
    EXPECT_EQ(load(text).get("Subject"), "big");
}

} // namespace
} // namespace nmw
