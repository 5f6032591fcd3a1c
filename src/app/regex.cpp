#include "app/regex.h"

#define PCRE2_CODE_UNIT_WIDTH 8

#include <algorithm>
#include <list>
#include <optional>
#include <unordered_map>
#include <utility>

#include <pcre2.h>

#include "app/platform/unicode_case.h"
#include "app/utf8_text.h"

// No exception may pass through PCRE2: nothing here installs a callout, a custom allocator or any
// other callback into the library, so the only way back from PCRE2 is a return code.

namespace nmw {

struct TRegexCode
{
    pcre2_code* code = nullptr;
    int captureCount = 0;

    TRegexCode() = default;
    TRegexCode(const TRegexCode&) = delete;
    TRegexCode& operator=(const TRegexCode&) = delete;
    ~TRegexCode() { pcre2_code_free(code); }
};

struct TRegexMatchData
{
    pcre2_match_data* data = nullptr;

    explicit TRegexMatchData(const pcre2_code* code)
        : data(pcre2_match_data_create_from_pattern(code, nullptr))
    {
        if (data == nullptr)
            throw std::bad_alloc();
    }
    TRegexMatchData(const TRegexMatchData&) = delete;
    TRegexMatchData& operator=(const TRegexMatchData&) = delete;
    ~TRegexMatchData() { pcre2_match_data_free(data); }
};

namespace {

// Enough for every pattern a batch uses at once; a list of distinct per-item patterns (one per
// file name, say) only churns the oldest entries.
constexpr std::size_t kCodeCacheCapacity = 256;

std::string pcre2Message(int errorCode)
{
    PCRE2_UCHAR buffer[256];
    const int len = pcre2_get_error_message(errorCode, buffer, sizeof buffer);
    if (len < 0)
        return "regular expression engine error " + std::to_string(errorCode);
    return std::string(reinterpret_cast<const char*>(buffer), static_cast<std::size_t>(len));
}

std::shared_ptr<const TRegexCode> compileCode(const std::string& expression, TRegexOptions options)
{
    if (expression.empty())
        throw TRegexError("The regular expression is empty");
    std::uint32_t flags = PCRE2_UTF | PCRE2_UCP | PCRE2_MATCH_INVALID_UTF | PCRE2_DOTALL;
    if (options.caseInsensitive)
        flags |= PCRE2_CASELESS;
    if (options.lazy)
        flags |= PCRE2_UNGREEDY;
    int errorCode = 0;
    PCRE2_SIZE errorOffset = 0;
    pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(expression.data()),
                                     expression.size(), flags, &errorCode, &errorOffset, nullptr);
    if (code == nullptr)
        throw TRegexError("Error at offset " + std::to_string(errorOffset) + ": " +
                          pcre2Message(errorCode));
    auto result = std::make_shared<TRegexCode>();
    result->code = code;
    std::uint32_t captures = 0;
    pcre2_pattern_info(code, PCRE2_INFO_CAPTURECOUNT, &captures);
    result->captureCount = static_cast<int>(captures);
    // The JIT only speeds things up: when it is unavailable or refuses the pattern, the
    // interpreter matches the same way.
    pcre2_jit_compile(code, PCRE2_JIT_COMPLETE);
    return result;
}

// Per thread, so no lock is needed; the compiled code itself may be shared by any thread.
class TCodeCache
{
public:
    std::shared_ptr<const TRegexCode> get(const std::string& expression, TRegexOptions options)
    {
        std::string key;
        key.reserve(expression.size() + 1);
        key += static_cast<char>('0' + (options.caseInsensitive ? 1 : 0) + (options.lazy ? 2 : 0));
        key += expression;
        if (const auto found = index_.find(key); found != index_.end()) {
            entries_.splice(entries_.begin(), entries_, found->second);
            return found->second->second;
        }
        auto code = compileCode(expression, options);
        if (entries_.size() >= kCodeCacheCapacity) {
            index_.erase(entries_.back().first);
            entries_.pop_back();
        }
        entries_.emplace_front(key, code);
        index_.emplace(std::move(key), entries_.begin());
        return code;
    }

private:
    using TEntry = std::pair<std::string, std::shared_ptr<const TRegexCode>>;
    std::list<TEntry> entries_;
    std::unordered_map<std::string, std::list<TEntry>::iterator> index_;
};

TCodeCache& codeCache()
{
    thread_local TCodeCache cache;
    return cache;
}

// What one step of a walk over the matches did with its match.
struct TStepResult
{
    bool replaced;
    bool done;
};

enum class TCaseMode { none, lower, upper };

std::string applyCase(std::string_view text, TCaseMode mode)
{
    switch (mode) {
    case TCaseMode::lower:
        return utf8Lower(text);
    case TCaseMode::upper:
        return utf8Upper(text);
    case TCaseMode::none:
        break;
    }
    return std::string(text);
}

// Collects the expansion of a template with its case switches.
class TTemplateWriter
{
public:
    void append(std::string_view text)
    {
        if (text.empty())
            return;
        if (next_ != TCaseMode::none) {
            const std::size_t first = utf8CharLength(text, 0);
            out_ += applyCase(text.substr(0, first), next_);
            next_ = TCaseMode::none;
            text.remove_prefix(first);
        }
        out_ += applyCase(text, rest_);
    }
    void setNext(TCaseMode mode) { next_ = mode; }
    void setRest(TCaseMode mode) { rest_ = mode; }
    std::string take() { return std::move(out_); }

private:
    std::string out_;
    TCaseMode next_ = TCaseMode::none;
    TCaseMode rest_ = TCaseMode::none;
};

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool isNameChar(char c)
{
    return isDigit(c) || c == '_' || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// A group reference of a template after its "$": a number or a name.
struct TGroupRef
{
    int number = -1;
    std::string_view name;
};

// Reads digits as a group number; numbers too large for any pattern stay too large.
int readGroupNumber(std::string_view tmpl, std::size_t& i)
{
    constexpr int kTooLarge = 1 << 20;
    int n = 0;
    while (i < tmpl.size() && isDigit(tmpl[i])) {
        n = std::min(kTooLarge, n * 10 + (tmpl[i] - '0'));
        ++i;
    }
    return n;
}

// Parses the reference that starts at tmpl[i] (just after "$"). On success i is moved past it.
std::optional<TGroupRef> parseGroupRef(std::string_view tmpl, std::size_t& i)
{
    std::size_t k = i;
    if (k >= tmpl.size())
        return std::nullopt;
    TGroupRef ref;
    if (tmpl[k] == '&') {
        ref.number = 0;
        i = k + 1;
        return ref;
    }
    if (isDigit(tmpl[k])) {
        ref.number = readGroupNumber(tmpl, k);
        i = k;
        return ref;
    }
    if (tmpl[k] != '{')
        return std::nullopt;
    ++k;
    if (k < tmpl.size() && tmpl[k] == '&') {
        ref.number = 0;
        ++k;
    } else if (k < tmpl.size() && isDigit(tmpl[k])) {
        ref.number = readGroupNumber(tmpl, k);
    } else {
        const std::size_t start = k;
        while (k < tmpl.size() && isNameChar(tmpl[k]))
            ++k;
        if (k == start)
            return std::nullopt;
        ref.name = tmpl.substr(start, k - start);
    }
    if (k >= tmpl.size() || tmpl[k] != '}')
        return std::nullopt;
    i = k + 1;
    return ref;
}

} // namespace

TRegex::TRegex() = default;

TRegex::TRegex(std::string expression, TRegexOptions options)
    : expression_(std::move(expression)), options_(options)
{
}

TRegex::~TRegex() = default;
TRegex::TRegex(TRegex&& other) noexcept
    : expression_(std::move(other.expression_)), options_(other.options_),
      code_(std::move(other.code_)), matchData_(std::move(other.matchData_)),
      input_(std::move(other.input_)), matched_(std::exchange(other.matched_, false))
{
}

TRegex& TRegex::operator=(TRegex&& other) noexcept
{
    expression_ = std::move(other.expression_);
    options_ = other.options_;
    code_ = std::move(other.code_);
    matchData_ = std::move(other.matchData_);
    input_ = std::move(other.input_);
    matched_ = std::exchange(other.matched_, false);
    return *this;
}

void TRegex::setExpression(std::string expression)
{
    expression_ = std::move(expression);
    code_.reset();
    matchData_.reset();
    matched_ = false;
}

void TRegex::setOptions(TRegexOptions options)
{
    options_ = options;
    code_.reset();
    matchData_.reset();
    matched_ = false;
}

void TRegex::compile()
{
    if (code_)
        return;
    auto code = codeCache().get(expression_, options_);
    matchData_ = std::make_unique<TRegexMatchData>(code->code);
    code_ = std::move(code);
}

int TRegex::groupCount()
{
    compile();
    return code_->captureCount;
}

bool TRegex::matchAt(std::size_t offset, std::uint32_t matchOptions)
{
    const auto subject = reinterpret_cast<PCRE2_SPTR>(input_.data());
    int rc = pcre2_match(code_->code, subject, input_.size(), offset, matchOptions,
                         matchData_->data, nullptr);
    if (rc == PCRE2_ERROR_JIT_STACKLIMIT) {
        // The JIT's small default stack ran out; the interpreter keeps its state on the heap.
        rc = pcre2_match(code_->code, subject, input_.size(), offset, matchOptions | PCRE2_NO_JIT,
                         matchData_->data, nullptr);
    }
    if (rc == PCRE2_ERROR_NOMATCH || rc == PCRE2_ERROR_PARTIAL) {
        matched_ = false;
        return false;
    }
    if (rc < 0) {
        matched_ = false;
        throw TRegexError(pcre2Message(rc));
    }
    matched_ = true;
    return true;
}

bool TRegex::exec(std::string_view input)
{
    compile();
    input_.assign(input);
    return matchAt(0, 0);
}

bool TRegex::execNext()
{
    if (!matched_)
        return false;
    const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(matchData_->data);
    // "\K" inside a look-ahead can report an end before the start; the walk goes on from the
    // later of the two so that it always moves forward.
    const std::size_t start = ovector[0];
    const std::size_t end = std::max(ovector[0], ovector[1]);
    if (end != start)
        return matchAt(end, 0);
    if (end >= input_.size()) {
        matched_ = false;
        return false;
    }
    // After an empty match: first a non-empty match at the same place, else one character on.
    if (matchAt(end, PCRE2_NOTEMPTY_ATSTART | PCRE2_ANCHORED))
        return true;
    return matchAt(end + utf8CharLength(input_, end), 0);
}

std::ptrdiff_t TRegex::matchPos(int group) const
{
    if (!matched_ || group < 0 || group > code_->captureCount)
        return -1;
    const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(matchData_->data);
    const PCRE2_SIZE start = ovector[2 * group];
    if (start == PCRE2_UNSET)
        return -1;
    return static_cast<std::ptrdiff_t>(start) + 1;
}

std::ptrdiff_t TRegex::matchLen(int group) const
{
    if (matchPos(group) < 0)
        return -1;
    const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(matchData_->data);
    const PCRE2_SIZE start = ovector[2 * group];
    const PCRE2_SIZE end = ovector[2 * group + 1];
    return end > start ? static_cast<std::ptrdiff_t>(end - start) : 0;
}

std::string_view TRegex::match(int group) const
{
    const std::ptrdiff_t pos = matchPos(group);
    if (pos < 0)
        return {};
    return std::string_view(input_).substr(static_cast<std::size_t>(pos - 1),
                                           static_cast<std::size_t>(matchLen(group)));
}

int TRegex::groupNumber(std::string_view name) const
{
    const std::string key(name);
    const auto sptrName = reinterpret_cast<PCRE2_SPTR>(key.c_str());
    const int number = pcre2_substring_number_from_name(code_->code, sptrName);
    if (number != PCRE2_ERROR_NOUNIQUESUBSTRING)
        return number;
    // The name is used by several groups ("(?J)"): take the first of them that took part.
    PCRE2_SPTR first = nullptr;
    PCRE2_SPTR last = nullptr;
    const int entrySize = pcre2_substring_nametable_scan(code_->code, sptrName, &first, &last);
    if (entrySize <= 0)
        return -1;
    int fallback = -1;
    for (PCRE2_SPTR entry = first; entry <= last; entry += entrySize) {
        const int n = (entry[0] << 8) | entry[1];
        if (fallback < 0)
            fallback = n;
        if (matchPos(n) >= 0)
            return n;
    }
    return fallback;
}

std::string TRegex::substitute(std::string_view tmpl) const
{
    TTemplateWriter writer;
    std::size_t runStart = 0;
    std::size_t i = 0;
    const auto flushLiteral = [&](std::size_t upTo) {
        writer.append(tmpl.substr(runStart, upTo - runStart));
    };
    while (i < tmpl.size()) {
        const char c = tmpl[i];
        if (c == '$') {
            std::size_t next = i + 1;
            const std::optional<TGroupRef> ref = parseGroupRef(tmpl, next);
            if (!ref) {
                ++i;
                continue;
            }
            flushLiteral(i);
            const int group =
                ref->name.empty() ? ref->number : (matched_ ? groupNumber(ref->name) : -1);
            if (code_ && group >= 0 && group <= code_->captureCount)
                writer.append(match(group));
            else
                writer.append("$");
            i = runStart = next;
            continue;
        }
        if (c == '\\' && i + 1 < tmpl.size()) {
            flushLiteral(i);
            std::size_t escapeLen = 1;
            switch (tmpl[i + 1]) {
            case 'n':
                writer.append("\n");
                break;
            case 'l':
                writer.setNext(TCaseMode::lower);
                break;
            case 'u':
                writer.setNext(TCaseMode::upper);
                break;
            case 'L':
                writer.setRest(TCaseMode::lower);
                break;
            case 'U':
                writer.setRest(TCaseMode::upper);
                break;
            default:
                escapeLen = utf8CharLength(tmpl, i + 1);
                writer.append(tmpl.substr(i + 1, escapeLen));
                break;
            }
            i = runStart = i + 1 + escapeLen;
            continue;
        }
        ++i;
    }
    flushLiteral(tmpl.size());
    return writer.take();
}

// Walks the matches of input in order. step(index, out) appends the replacement of the match
// with that 0-based index to out and returns whether it did so, and whether the walk may stop
// there because no later match will be replaced.
template <typename Step> std::string TRegex::walkMatches(std::string_view input, Step&& step)
{
    if (!exec(input))
        return std::string(input);
    std::string result;
    result.reserve(input_.size());
    std::size_t last = 0;
    for (long index = 0;; ++index) {
        const auto start = static_cast<std::size_t>(matchPos(0) - 1);
        const auto length = static_cast<std::size_t>(matchLen(0));
        std::string replacement;
        const auto [replaced, done] = step(index, replacement);
        if (replaced) {
            // A match inside the part already replaced (only possible with "\K" tricks) adds
            // its replacement but cuts nothing twice.
            if (start >= last)
                result.append(input_, last, start - last);
            result += replacement;
            last = std::max(last, start + length);
        }
        if (done || !execNext())
            break;
    }
    if (last < input_.size())
        result.append(input_, last, std::string::npos);
    return result;
}

std::string TRegex::replaceAll(std::string_view input, std::string_view replacement,
                               bool useSubstitution)
{
    return walkMatches(input, [&](long, std::string& out) {
        out = useSubstitution ? substitute(replacement) : std::string(replacement);
        return TStepResult{true, false};
    });
}

std::string TRegex::replaceAll(std::string_view input,
                               const std::function<std::string(const TRegex&)>& replacer)
{
    return walkMatches(input, [&](long, std::string& out) {
        out = replacer(*this);
        return TStepResult{true, false};
    });
}

std::string TRegex::ReplaceMatches(std::string_view Input, std::string_view Replacement,
                                   bool Substitute, int N)
{
    if (N < 0) {
        compile();
        return std::string(Input);
    }
    return walkMatches(Input, [&](long index, std::string& out) {
        if (N != 0 && index + 1 != N)
            return TStepResult{false, false};
        if (Substitute) {
            out = substitute(Replacement);
            // A template whose only output is the "$" of a reference to a missing group adds
            // nothing at all.
            if (out == "$" && Replacement != "$")
                out.clear();
        } else {
            out = Replacement;
        }
        return TStepResult{true, N != 0};
    });
}

std::string TRegex::ReplaceNthMatch(std::string_view Input, std::string_view Replacement, int N,
                                    bool Substitute)
{
    if (N < 0) {
        compile();
        return std::string(Input);
    }
    return walkMatches(Input, [&](long index, std::string& out) {
        if (index != N)
            return TStepResult{false, false};
        out = Substitute ? substitute(Replacement) : std::string(Replacement);
        return TStepResult{true, true};
    });
}

std::string DollarBackrefs(std::string_view text)
{
    std::string out(text);
    for (std::size_t i = 0; i + 1 < out.size(); ++i) {
        if (out[i] == '\\' && isDigit(out[i + 1]))
            out[i] = '$';
    }
    return out;
}

} // namespace nmw
