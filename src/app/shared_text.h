#pragma once

// A text that many owners hold without a copy each: a failed script run gives every item of the
// list the same error message, and a list of 100,000 items must not hold it 100,000 times. The
// text never changes once made; assigning gives the owner another text (or another share).

#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>

namespace nmw {

class TSharedText
{
public:
    TSharedText() = default;
    TSharedText(std::string text)
        : text_(text.empty() ? nullptr : std::make_shared<const std::string>(std::move(text)))
    {
    }
    TSharedText(const char* text) : TSharedText(std::string(text)) {}

    const std::string& str() const { return text_ ? *text_ : none(); }
    operator const std::string&() const { return str(); }
    bool empty() const { return !text_; }
    std::size_t size() const { return str().size(); }
    void clear() { text_.reset(); }

    friend bool operator==(const TSharedText& a, std::string_view b) { return a.str() == b; }
    friend std::ostream& operator<<(std::ostream& out, const TSharedText& text)
    {
        return out << text.str();
    }

private:
    static const std::string& none()
    {
        static const std::string text;
        return text;
    }
    std::shared_ptr<const std::string> text_;
};

} // namespace nmw
