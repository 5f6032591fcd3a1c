#pragma once

// Regular expressions of the renaming methods, conditions and listings, on PCRE2 (8-bit, UTF-8 with
// Unicode properties). A subject that is not valid UTF-8 (a raw Linux file name) is matched, never
// refused: its stray bytes simply match no pattern item.
//
// Dialect notes: matching is case-sensitive unless asked otherwise, "." also matches line breaks
// and quantifiers are greedy, as users of the program's expressions have always had it; inline
// switches such as "(?i)" work. With Unicode properties "\d", "\w" and "\s" also match non-ASCII
// digits, letters and spaces. An empty expression is refused.
//
// Compiled patterns are cached per thread (expression and options as the key), so building a
// TRegex for every item of a long list compiles each distinct pattern once.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

namespace nmw {

// A pattern that does not compile, or a match that the engine gave up on (for example its
// backtracking limit); the message is meant for the user.
class TRegexError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

struct TRegexOptions
{
    bool caseInsensitive = false;
    // Quantifiers are lazy by default and "?" makes them greedy.
    bool lazy = false;

    friend bool operator==(const TRegexOptions&, const TRegexOptions&) = default;
};

struct TRegexCode;
struct TRegexMatchData;

// One expression with the state of its current match. Not for sharing between threads; the
// compiled pattern behind it is immutable and may be shared.
class TRegex
{
public:
    TRegex();
    explicit TRegex(std::string expression, TRegexOptions options = {});
    ~TRegex();
    TRegex(TRegex&&) noexcept;
    TRegex& operator=(TRegex&&) noexcept;
    TRegex(const TRegex&) = delete;
    TRegex& operator=(const TRegex&) = delete;

    const std::string& expression() const { return expression_; }
    TRegexOptions options() const { return options_; }
    // Both drop the compiled pattern and the current match.
    void setExpression(std::string expression);
    void setOptions(TRegexOptions options);

    // Throws TRegexError when the expression does not compile. exec() compiles on first use, so
    // calling this is only needed to report a bad expression before anything is matched.
    void compile();
    // Number of capture groups of the expression (compiles it).
    int groupCount();

    // Searches input (copied) from its start. Throws TRegexError for a bad expression or when
    // the engine gives up on the match.
    bool exec(std::string_view input);
    // Searches on after the current match. After an empty match the next one may not be empty at
    // the same place, so the walk always ends.
    bool execNext();

    // The current match; group 0 is the whole match. matchPos is 1-based and in bytes of the
    // searched text. Both give -1, and match() an empty text, when there is no current match or
    // the group did not take part in it.
    std::ptrdiff_t matchPos(int group = 0) const;
    std::ptrdiff_t matchLen(int group = 0) const;
    std::string_view match(int group = 0) const;

    // The replacement template expanded for the current match:
    //   $& $0 ${&} ${0}   the whole match
    //   $n ${n}           group n (all the digits after "$" count, so "$12" is group 12)
    //   ${name}           the named group
    //   \n                a line feed
    //   \l \u             lower-/upper-case the next character
    //   \L \U             lower-/upper-case the rest of the template
    //   \c                any other character c as it is ("\\" and "\$" give "\" and "$")
    // A group that did not take part gives an empty text. A reference to a group the expression
    // does not have gives a single "$" (the reference itself is dropped). A "$" that starts no
    // reference, and a "\" at the very end, are kept as they are.
    std::string substitute(std::string_view tmpl) const;

    // Every match replaced by the replacement (with or without template expansion).
    std::string replaceAll(std::string_view input, std::string_view replacement,
                           bool useSubstitution);
    // Every match replaced by what replacer returns for it; replacer sees this object positioned
    // on the match (match(), matchPos(), substitute()).
    std::string replaceAll(std::string_view input,
                           const std::function<std::string(const TRegex&)>& replacer);

    // N = 0 replaces every match, N >= 1 only the N-th one. With Substitute the template is
    // expanded, except that a match whose expansion is exactly "$" (while the template is not)
    // adds nothing.
    std::string ReplaceMatches(std::string_view Input, std::string_view Replacement,
                               bool Substitute, int N);
    // Replaces only the match with the index N counted from 0.
    std::string ReplaceNthMatch(std::string_view Input, std::string_view Replacement, int N,
                                bool Substitute);

private:
    bool matchAt(std::size_t offset, std::uint32_t matchOptions);
    template <typename Step> std::string walkMatches(std::string_view input, Step&& step);
    int groupNumber(std::string_view name) const;

    std::string expression_;
    TRegexOptions options_;
    std::shared_ptr<const TRegexCode> code_;
    std::unique_ptr<TRegexMatchData> matchData_;
    std::string input_;
    bool matched_ = false;
};

// Turns every "\" that is followed by a digit into "$", so that "\1" in a user's replacement
// works as "$1".
std::string DollarBackrefs(std::string_view text);

} // namespace nmw
