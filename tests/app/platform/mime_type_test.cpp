#include "app/platform/mime_type.h"

#include <string>

#include <QMimeDatabase>
#include <gtest/gtest.h>

namespace nmw {
namespace {

// What the database itself answers for a name, asked without any cache.
std::string typeOf(const char* name)
{
    return QMimeDatabase()
        .mimeTypeForFile(QString::fromUtf8(name), QMimeDatabase::MatchExtension)
        .name()
        .toStdString();
}

// The shared MIME database has patterns that only match in one letter case ("*.C" is C++ source,
// "*.c" C source), so an answer for one spelling of an extension must not be reused for another.
TEST(MimeTypeNameByName_KeepsCaseSensitivePatternsApart, WhateverIsAskedFirst)
{
    if (typeOf("x.C") == typeOf("x.c"))
        GTEST_SKIP() << "this MIME database does not tell *.C from *.c";
    const std::string upper = mimeTypeNameByName("first.C");
    const std::string lower = mimeTypeNameByName("second.c");
    EXPECT_EQ(upper, typeOf("x.C"));
    EXPECT_EQ(lower, typeOf("x.c"));
    EXPECT_EQ(mimeTypeNameByName("third.C"), upper);
    EXPECT_EQ(mimeTypeNameByName("fourth.c"), lower);
    EXPECT_EQ(mimeTypeNameByName("/some/folder/fifth.c"), lower);
}

// Some names have patterns of their own ("CMakeLists.txt", "*.tar.gz", "README*"), so the answer
// cached for an extension must neither decide their type nor come from them.
TEST(MimeTypeNameByName_GivesWholeNamePatternsTheirOwnType, WhicheverNameIsAskedFirst)
{
    if (typeOf("CMakeLists.txt") != "text/x-cmake")
        GTEST_SKIP() << "this MIME database has no type for CMakeLists.txt";
    ASSERT_NE(typeOf("notes.txt"), "text/x-cmake");
    // The special name first for ".txt", the plain one first for ".TXT" (a key of its own).
    const char* const names[] = {
        "CMakeLists.txt", "notes.txt", "CMakeLists.txt", "more.txt", "notes.TXT", "CMAKELISTS.TXT",
        "pom.xml", "other.xml", "plain.gz", "archive.tar.gz", "plain.gz", "README", "NOTES",
        "README", "/some/folder/CMakeLists.txt",
        // Patterns with wildcards inside ("*.so.[0-9]*", "makefile.*", "readme*", "*.[1-9]").
        "notes.md", "readme.md", "libfoo.so.1", "libfoo.so", "Makefile.in", "other.in", "manual.1",
        "123.vdr", "abc.vdr"};
    for (const char* name : names)
        EXPECT_EQ(mimeTypeNameByName(name), typeOf(name)) << name;
    EXPECT_EQ(mimeTypeNameByName("CMAKELISTS.TXT"), "text/x-cmake");
}

TEST(MimeTypeNameByName_IgnoresCase, ForCaseInsensitivePatterns)
{
    EXPECT_EQ(mimeTypeNameByName("photo.JPG"), mimeTypeNameByName("photo.jpg"));
    EXPECT_EQ(mimeTypeNameByName("noextension.unknownext42"), "application/octet-stream");
}

} // namespace
} // namespace nmw
