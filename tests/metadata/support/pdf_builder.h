#pragma once

// Writes small PDF files for the PDF reader tests: numbered objects, a cross-reference table
// with their real offsets and a trailer, so that other PDF tools (exiftool) accept the result
// and can update it.

#include <cstdio>
#include <map>
#include <string>
#include <string_view>

#include <zlib.h>

namespace nmw::test {

class TPdfBuilder
{
public:
    explicit TPdfBuilder(std::string_view version = "1.4") : version_(version) {}

    // Object number's body (the text between "obj" and "endobj").
    TPdfBuilder& object(int number, std::string_view body)
    {
        objects_[number] = std::string(body);
        return *this;
    }
    // A stream object with its dictionary entries (without brackets or /Length).
    TPdfBuilder& stream(int number, std::string_view dictEntries, std::string_view data)
    {
        return object(number, "<< " + std::string(dictEntries) + " /Length " +
                                  std::to_string(data.size()) + " >>\nstream\n" +
                                  std::string(data) + "\nendstream");
    }
    TPdfBuilder& trailer(std::string_view entries)
    {
        trailer_ = std::string(entries);
        return *this;
    }

    // A catalog (1), a page tree (2) with one page (3) and an information dictionary (4).
    static TPdfBuilder simple(std::string_view infoEntries, std::string_view version = "1.4")
    {
        TPdfBuilder b(version);
        b.object(1, "<< /Type /Catalog /Pages 2 0 R >>")
            .object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>")
            .object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>")
            .object(4, "<< " + std::string(infoEntries) + " >>")
            .trailer("/Root 1 0 R /Info 4 0 R");
        return b;
    }

    std::string build() const
    {
        std::string out = "%PDF-" + version_ + "\n%\xE2\xE3\xCF\xD3\n";
        std::map<int, std::size_t> offsets;
        int highest = 0;
        for (const auto& [number, body] : objects_) {
            offsets[number] = out.size();
            out += std::to_string(number) + " 0 obj\n" + body + "\nendobj\n";
            highest = number;
        }
        const std::size_t xref = out.size();
        out += "xref\n0 " + std::to_string(highest + 1) + "\n0000000000 65535 f \n";
        for (int n = 1; n <= highest; ++n) {
            char line[32];
            const auto it = offsets.find(n);
            std::snprintf(line, sizeof line, "%010zu %05d %c \n",
                          it == offsets.end() ? std::size_t{0} : it->second,
                          it == offsets.end() ? 65535 : 0, it == offsets.end() ? 'f' : 'n');
            out += line;
        }
        out += "trailer\n<< /Size " + std::to_string(highest + 1) + " " + trailer_ +
               " >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
        return out;
    }

private:
    std::string version_;
    std::map<int, std::string> objects_;
    std::string trailer_;
};

// zlib-compressed bytes (RFC 1950), as a FlateDecode stream holds them.
inline std::string deflateBytes(std::string_view data)
{
    uLongf size = compressBound(static_cast<uLong>(data.size()));
    std::string out(size, '\0');
    compress2(reinterpret_cast<Bytef*>(out.data()), &size,
              reinterpret_cast<const Bytef*>(data.data()), static_cast<uLong>(data.size()), 9);
    out.resize(size);
    return out;
}

} // namespace nmw::test
