#pragma once

// The folder every item goes to in move and copy mode. Not part of the user's method list: the
// main window and the target-files tool each make one from their output-folder text, and the
// batch runner applies it to every item before the renaming methods. A method-list file keeps its
// mask as the list's output folder.

#include <string>

#include "methods/batch_method.h"

namespace nmw {

class TBatchMethodOutputFolder : public TBatchMethod
{
public:
    // Folder mask, may hold tags ("/home/me/Sorted/<Img Year>"). A relative result is taken from
    // the item's own folder ("sub", "../Sorted"); an empty one keeps the item where it is.
    std::string OutputFolder;

    std::string Caption() const override { return {}; }
    std::string MethodName() const override { return "outputfolder"; }

    void LoadFromJson(const nlohmann::ordered_json& object) override;
    nlohmann::ordered_json SaveToJson() const override;
    void LoadFromStrings(const TKeyValueSettings& values) override;
    void SaveToStrings(TKeyValueSettings& values) const override;

protected:
    // Sets NewPath of every item given, whatever its condition; a malformed mask gives 116 to
    // the items that have no error yet.
    void Apply(TRenInfoList& items, bool testOnly) override;
};

} // namespace nmw
