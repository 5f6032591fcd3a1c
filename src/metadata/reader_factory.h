#pragma once

// Picks an item's metadata reader from its file name's extension alone: a PNG file named ".jpg"
// gets the JPEG reader. Also gives the kinds of file an extension stands for and the type
// description the user sees. The table is filled once, on first use, and only read afterwards.

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "metadata/meta_data.h"

namespace nmw {

// A "class reference" of a reader: makes an empty reader of one class.
using TMetaDataClass = std::unique_ptr<TMetaData> (*)();

template <class T> std::unique_ptr<TMetaData> createMetaData()
{
    return std::make_unique<T>();
}

// One registration, shared by every extension registered with it.
struct TMetaFileFactoryEntry
{
    TMetaDataClass ReaderClass = nullptr; // nullptr: the extension has kinds but no reader
    TMetaFileTypes FileTypes;
};

class TMetaFileFactory
{
public:
    TMetaFileFactory() = delete;

    // A new, empty reader for the extension of fileName (from its last "." after the last "/";
    // a name whose only dot is its first character has none); nullptr when none is registered.
    static std::unique_ptr<TMetaData> CreateForFile(std::string_view fileName);
    // A new reader for ext (with its ".", any case) given the registration's kinds through
    // SetFileTypes, so every key it stores registers under them; nullptr when none.
    static std::unique_ptr<TMetaData> CreateForExtension(std::string_view ext);
    // A new reader of a registration (one with a ReaderClass) given its kinds, as
    // CreateForExtension makes it for any of its extensions.
    static std::unique_ptr<TMetaData> Create(const TMetaFileFactoryEntry& entry);
    // The kinds registered for ext; {mftUnknown} when the extension is not registered.
    static TMetaFileTypes GetFileTypes(std::string_view ext);

    // The desktop's type name, else the program's own description, else the extension in upper
    // case (".XYZ"); empty for a name without extension that the desktop does not know.
    static std::string GetTypeDescription(std::string_view fileName);
    // The same with another source of desktop type names (tests).
    static std::string
    GetTypeDescription(std::string_view fileName,
                       const std::function<std::string(std::string_view)>& shellTypeName);

    // The registration of ext; nullptr when none.
    static const TMetaFileFactoryEntry* Find(std::string_view ext);
    // Every registered extension, sorted.
    static std::vector<std::string> RegisteredExtensions();

    // The extension of a file name as the factory reads it, in its own case ("" when none).
    static std::string_view ExtensionOf(std::string_view fileName);
};

} // namespace nmw
