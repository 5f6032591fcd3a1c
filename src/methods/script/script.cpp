#include "methods/script/script.h"

#include "items/ren_info.h"
#include "methods/script/script_quickjs.h"
#include "methods/text_method_support.h"

namespace nmw {

namespace {

// The stored settings, in the order the JSON form writes them; an empty script reads as the
// default.
template <class Method, class Io> void storedSettings(Method& method, const Io& io)
{
    io.text("script", method.Script, TBatchMethodScript::kDefaultScript);
    io.text("prescript", method.PreScript);
    io.applyTo(method.ApplyTo);
}

// The older form keeps a script's line breaks escaped.
TKeyValueSettings unescapedScripts(const TKeyValueSettings& values)
{
    TKeyValueSettings copy = values;
    for (const char* key : {"script", "prescript"})
        if (const auto it = copy.find(key); it != copy.end())
            it->second = TBatchMethod::UnescapeLineBreaks(it->second);
    return copy;
}

} // namespace

std::string TBatchMethodScript::MethodName() const
{
    return "script";
}

void TBatchMethodScript::Apply(TRenInfoList& items, bool /*testOnly*/)
{
    TBatchMethod_Script_QuickJS run;
    run.Items = &items;
    run.PreScript = PreScript;
    run.Script = Script;
    run.ApplyTo = ApplyTo;
    run.Run();
    if (ScriptRunState().ErrorText.empty())
        return;
    // One text for the whole list, whatever its length.
    const TSharedText error(ScriptRunState().ErrorText);
    // Conditions, statuses and marks do not matter: a failed run leaves no item trustworthy.
    for (TRenInfo* item : items) {
        item->SetErrorCode(kErrInvalidScript);
        item->ErrorMessage = error;
    }
}

void TBatchMethodScript::LoadFromJson(const nlohmann::ordered_json& object)
{
    TBatchMethod::LoadFromJson(object);
    storedSettings(*this, TJsonSettingsReader(object));
}

nlohmann::ordered_json TBatchMethodScript::SaveToJson() const
{
    nlohmann::ordered_json object = TBatchMethod::SaveToJson();
    storedSettings(*this, TJsonSettingsWriter(object));
    return object;
}

void TBatchMethodScript::LoadFromStrings(const TKeyValueSettings& values)
{
    storedSettings(*this, TLegacySettingsReader(unescapedScripts(values)));
}

void TBatchMethodScript::SaveToStrings(TKeyValueSettings& values) const
{
    storedSettings(*this, TLegacySettingsWriter(values));
    for (const char* key : {"script", "prescript"})
        values[key] = EscapeLineBreaks(values[key]);
}

} // namespace nmw
