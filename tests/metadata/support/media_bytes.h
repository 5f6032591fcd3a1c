#pragma once

// Byte strings for the audio and video reader tests: integers in either byte order, and a reader
// run over bytes held in memory.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "metadata/byte_reader.h"

namespace nmw::test {

inline std::string be(std::uint64_t value, int bytes)
{
    std::string s(static_cast<std::size_t>(bytes), '\0');
    for (int i = 0; i < bytes; ++i)
        s[static_cast<std::size_t>(bytes - 1 - i)] = static_cast<char>((value >> (8 * i)) & 0xFF);
    return s;
}

inline std::string le(std::uint64_t value, int bytes)
{
    std::string s(static_cast<std::size_t>(bytes), '\0');
    for (int i = 0; i < bytes; ++i)
        s[static_cast<std::size_t>(i)] = static_cast<char>((value >> (8 * i)) & 0xFF);
    return s;
}

inline std::span<const std::uint8_t> bytesOf(std::string_view text)
{
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// Loads a new reader of class T from bytes; the bytes must outlive nothing (the source is
// dropped after the load).
template <class T> std::unique_ptr<T> loadBytes(std::string_view bytes)
{
    auto reader = std::make_unique<T>();
    const TByteSource source = TByteSource::fromMemory(bytesOf(bytes));
    TByteReader stream = source.reader();
    reader->LoadFromStream(stream);
    return reader;
}

} // namespace nmw::test
