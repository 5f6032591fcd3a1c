#pragma once

// The header block of an Internet mail message (RFC 5322): sender, recipients, subject, thread
// topic, mailer and date. Folded lines are joined, encoded words (RFC 2047) decoded, the date
// turned into ISO 8601 text with its offset, and address lists split into display names and
// addresses. The body is never read. Also the child reader of the MSG reader, which hands it a
// message's transport headers.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "metadata/meta_data.h"

namespace nmw {

// Only the header block is read, and only this much of a message: real header blocks are a few
// kilobytes, while the whole file may carry attachments of any size.
inline constexpr std::uint64_t kMaxMailHeaderBytes = 1024 * 1024;

class TEmlMeta : public TMetaData
{
public:
    // "=?charset?Q|B?data?=" words of text decoded to UTF-8; everything else as it is.
    static std::string DecodeEncodedWords(std::string_view text);
    static std::string DecodeEncodedWord(std::string_view word);
    // "Tue, 17 May 2023 10:20:30 +0200" gives "2023-05-17T10:20:30+02:00"; text that does not
    // have the parts of a date is returned unchanged. Throws TCorruptData for parts that do not
    // form a date ("17 Foo 2023 ...", hour 24).
    static std::string ConvertMailDate(std::string_view text);
    static bool ParseAddress(std::string_view item, std::string& name, std::string& address);

protected:
    void ReadFromStream(TByteReader& stream) override;

private:
    void ProcessHeaderLines(const std::vector<std::string_view>& lines);
    static bool ReadHeaderLine(const std::vector<std::string_view>& lines, std::size_t& index,
                               std::string& name, std::string& value);
    void SplitAddresses(std::string_view headerName, std::string_view value);
};

} // namespace nmw
