// A script's file reads at the store's limit (100 MB): how long one read takes, the longest
// stretch between two questions to the run (time limit, progress, Cancel) while the store and the
// PDF reader work, and how long the engine takes to turn the bytes into a string (it polls while
// it copies or decodes, but not during its first scan for a byte that is not ASCII). Files: a text
// file of 100 MB in ASCII and in two-byte UTF-8, and PDFs of 100 MB: many pages of plain content,
// and small files whose Flate streams inflate to the reader's budget. Prints one line per case:
//     <name>: call <ms> ms, longest gap <ms> ms (<n> questions)
// Budget: no gap above 100 ms, the progress interval (the exit status says whether all kept to it).
// --smoke: 10 MB and smaller PDFs, and status 0 whatever the figures (the test command's short
// run, with the sanitizers).

#include <quickjs.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "app/keep_going.h"
#include "items/batch_file_store.h"
#include "items/ren_info.h"
#include "metadata/formats/pdf_reader.h"
#include "methods/script/script.h"
#include "methods/script/script_quickjs.h"

namespace {

using Clock = std::chrono::steady_clock;

double msBetween(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double, std::milli>(to - from).count();
}

// A keep-going test that answers yes and records the longest stretch between two questions.
struct TGaps
{
    Clock::time_point last = Clock::now();
    double longest = 0;
    long questions = 0;
    nmw::TKeepGoing test()
    {
        return [this] {
            const auto now = Clock::now();
            longest = std::max(longest, msBetween(last, now));
            last = now;
            ++questions;
            return true;
        };
    }
};

void writeFile(const std::string& path, const std::string& bytes)
{
    if (FILE* file = std::fopen(path.c_str(), "wb")) {
        std::fwrite(bytes.data(), 1, bytes.size(), file);
        std::fclose(file);
    }
}

std::string deflated(const std::string& data)
{
    uLongf size = compressBound(static_cast<uLong>(data.size()));
    std::string out(size, '\0');
    compress2(reinterpret_cast<Bytef*>(out.data()), &size,
              reinterpret_cast<const Bytef*>(data.data()), static_cast<uLong>(data.size()), 6);
    out.resize(size);
    return out;
}

// A PDF whose pages each show one content stream (Flate-compressed when flate is set).
std::string pdfOfPages(const std::vector<std::string>& contents, bool flate)
{
    const int pages = static_cast<int>(contents.size());
    std::string pdf = "%PDF-1.4\n1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n";
    pdf += "2 0 obj\n<< /Type /Pages /Count " + std::to_string(pages) + " /Kids [";
    for (int p = 0; p < pages; ++p)
        pdf += std::to_string(4 + 2 * p) + " 0 R ";
    pdf += "] >>\nendobj\n";
    pdf += "3 0 obj\n<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>\nendobj\n";
    for (int p = 0; p < pages; ++p) {
        const std::string data = flate ? deflated(contents[p]) : contents[p];
        pdf += std::to_string(4 + 2 * p) +
               " 0 obj\n<< /Type /Page /Parent 2 0 R /Resources << /Font << /F1 3 0 R >> >>"
               " /Contents " +
               std::to_string(5 + 2 * p) + " 0 R >>\nendobj\n";
        pdf += std::to_string(5 + 2 * p) + " 0 obj\n<< /Length " + std::to_string(data.size()) +
               (flate ? " /Filter /FlateDecode" : "") + " >>\nstream\n" + data +
               "\nendstream\nendobj\n";
    }
    pdf += "trailer\n<< /Root 1 0 R >>\n%%EOF\n";
    return pdf;
}

// Content of about size bytes: lines of text shown one by one.
std::string content(std::size_t size)
{
    std::string text = "BT /F1 12 Tf 72 700 Td\n";
    for (int line = 0; text.size() < size; ++line)
        text += "(Line " + std::to_string(line) + " of a long page of text) Tj T*\n";
    return text + "ET\n";
}

} // namespace

int main(int argc, char** argv)
{
    using namespace nmw;
    const bool smoke = argc > 1 && std::string_view(argv[1]) == "--smoke";
    const std::size_t size = smoke ? std::size_t{10} << 20 : TBatchFileStore::kMaxFileBytes;
    const std::string folder = "/tmp/nmw_script_read_bench";
    std::string command = "mkdir -p " + folder;
    if (std::system(command.c_str()) != 0)
        return 2;
    TBatchMethod_Script_QuickJS::TimeAllowanceMs = 600000;
    double worstGap = 0;

    // Text files: the store's read with its questions, then a script's call (read and
    // conversion) and the same call answered from the cache (copy and conversion only).
    const std::string ascii = folder + "/ascii.txt";
    const std::string wide = folder + "/wide.txt";
    {
        std::string line(99, 'x');
        std::string text;
        text.reserve(size);
        while (text.size() + 100 <= size)
            text += line + "\n";
        text.resize(size, 'x');
        writeFile(ascii, text);
        text.clear();
        while (text.size() + 2 <= size)
            text += "\xc3\xa9";
        writeFile(wide, text);
    }
    for (const std::string& path : {ascii, wide}) {
        // The engine's conversion alone, in a bare runtime: one call of JS_NewStringLen.
        {
            TBatchFileStore::Clear();
            const std::string& bytes = TBatchFileStore::GetFileText(path, 0, 0);
            JSRuntime* runtime = JS_NewRuntime();
            JSContext* context = JS_NewContext(runtime);
            const auto start = Clock::now();
            JSValue value = JS_NewStringLen(context, bytes.data(), bytes.size());
            const double converted = msBetween(start, Clock::now());
            // Its first pass, which looks for the first byte that is not ASCII; an ASCII text
            // is then copied a MiB at a time, with a poll between copies.
            const auto scanStart = Clock::now();
            std::size_t ascii = 0;
            while (ascii < bytes.size() && static_cast<unsigned char>(bytes[ascii]) < 128)
                ++ascii;
            std::printf("JS_NewStringLen %s: %.0f ms (its ASCII scan, %zu bytes: %.0f ms)\n",
                        path.c_str(), converted, ascii, msBetween(scanStart, Clock::now()));
            JS_FreeValue(context, value);
            JS_FreeContext(context);
            JS_FreeRuntime(runtime);
        }
        TBatchFileStore::Clear();
        TGaps gaps;
        const auto start = Clock::now();
        gaps.last = start;
        const std::size_t read = TBatchFileStore::GetFileText(path, 0, 0, gaps.test()).size();
        std::printf("store read %s (%zu bytes): %.0f ms, longest gap %.1f ms (%ld questions)\n",
                    path.c_str(), read, msBetween(start, Clock::now()), gaps.longest,
                    gaps.questions);
        worstGap = std::max(worstGap, gaps.longest);

        TBatchFileStore::Clear();
        TRenInfo item("/bench/a.txt", true);
        item.NewName = "a.txt";
        item.SetErrorCode(kErrOk);
        TRenInfoList items{&item};
        TBatchMethodScript method;
        method.ApplyTo = TApplyTo::nameandextension;
        method.Script = "var f = '" + path +
                        "'; var t0 = Date.now(); var a = app.readFileText(f).length;"
                        " var t1 = Date.now(); var b = app.readFileText(f).length;"
                        " var t2 = Date.now(); return [t1 - t0, t2 - t1, a, b].join(' ');";
        // The window's progress callback comes every 100 ms while the engine polls; a longer
        // gap is a step that did not poll, such as turning the bytes into a string.
        double progressGap = 0;
        auto lastProgress = Clock::now();
        TBatchMethod_Script_QuickJS::Progress = [&](std::int64_t, std::int64_t) {
            const auto now = Clock::now();
            progressGap = std::max(progressGap, msBetween(lastProgress, now));
            lastProgress = now;
            return true;
        };
        method.Execute(items, false);
        TBatchMethod_Script_QuickJS::Progress = nullptr;
        std::printf("script readFileText %s: first call, ms, cached call, ms, lengths: %s %s; "
                    "longest gap between progress calls %.0f ms\n",
                    path.c_str(), item.NewName.c_str(), ScriptRunState().ErrorText.c_str(),
                    progressGap);
        std::fflush(stdout);
    }
    TBatchFileStore::Clear();
    std::remove(ascii.c_str());
    std::remove(wide.c_str());

    // PDFs: the page-text extraction, with the store's questions.
    struct TPdfCase
    {
        const char* name;
        std::string bytes;
    };
    const std::size_t pages = smoke ? 200 : 2000;
    std::vector<std::string> plain(pages, content(size / pages));
    std::vector<std::string> inflating(8, content(smoke ? 1 << 20 : 31 << 20));
    std::vector<std::string> onePage(1, content(size - 4096));
    const TPdfCase cases[] = {
        {"plain pages", pdfOfPages(plain, false)},
        {"one plain page", pdfOfPages(onePage, false)},
        {"Flate streams to the inflate budget", pdfOfPages(inflating, true)},
    };
    plain.clear();
    inflating.clear();
    onePage.clear();
    for (const TPdfCase& c : cases) {
        const std::string path = folder + "/case.pdf";
        writeFile(path, c.bytes);
        TGaps gaps;
        const auto start = Clock::now();
        gaps.last = start;
        std::size_t textBytes = 0;
        for (const std::string& page : ReadPdfPagesText(path, gaps.test()))
            textBytes += page.size();
        std::printf("pdf %s (%zu bytes, %zu bytes of text): %.0f ms, longest gap %.1f ms (%ld "
                    "questions)\n",
                    c.name, c.bytes.size(), textBytes, msBetween(start, Clock::now()), gaps.longest,
                    gaps.questions);
        std::fflush(stdout);
        worstGap = std::max(worstGap, gaps.longest);
        std::remove(path.c_str());
    }
    command = "rmdir " + folder;
    (void)std::system(command.c_str());
    std::printf("longest gap %.1f ms\n", worstGap);
    // The short run of the test command is taken with the sanitizers: its figures are no measure.
    return smoke || worstGap <= 100 ? 0 : 1;
}
