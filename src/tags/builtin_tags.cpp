#include "tags/tag_parser.h"

// The values of the built-in tags. Until they are computed here, every one gives the empty text,
// so a text that uses them still evaluates (and its fallbacks and modifiers still apply).

namespace nmw {

void TTagParser::TagExt(TTagParser&, std::string& result, const TTagParams&, int, TRenInfo&)
{
    result.clear();
}

void TTagParser::TagName(TTagParser&, std::string& result, const TTagParams&, int, TRenInfo&)
{
    result.clear();
}

void TTagParser::TagNumFiles(TTagParser&, std::string& result, const TTagParams&, int, TRenInfo&)
{
    result.clear();
}

void TTagParser::TagNumDirs(TTagParser&, std::string& result, const TTagParams&, int, TRenInfo&)
{
    result.clear();
}

void TTagParser::TagDirName(TTagParser&, std::string& result, const TTagParams&, int, TRenInfo&)
{
    result.clear();
}

void TTagParser::TagCsv(TTagParser&, std::string& result, const TTagParams&, int, TRenInfo&)
{
    result.clear();
}

void TTagParser::TagNumItems(TTagParser&, std::string& result, const TTagParams&, int, TRenInfo&)
{
    result.clear();
}

void TTagParser::TagIncNr(TTagParser&, std::string& result, const TTagParams&, int, TRenInfo&)
{
    result.clear();
}

void TTagParser::TagDecNr(TTagParser&, std::string& result, const TTagParams&, int, TRenInfo&)
{
    result.clear();
}

void TTagParser::TagIncAlpha(TTagParser&, std::string& result, const TTagParams&, int, TRenInfo&)
{
    result.clear();
}

void TTagParser::TagIncHex(TTagParser&, std::string& result, const TTagParams&, int, TRenInfo&)
{
    result.clear();
}

void TTagParser::TagIncRoman(TTagParser&, std::string& result, const TTagParams&, int, TRenInfo&)
{
    result.clear();
}

void TTagParser::TagSwitch(TTagParser&, std::string& result, const TTagParams&, int, TRenInfo&)
{
    result.clear();
}

void TTagParser::TagFileContent(TTagParser&, std::string& result, const TTagParams&, int, TRenInfo&)
{
    result.clear();
}

void TTagParser::TagFileLine(TTagParser&, std::string& result, const TTagParams&, int, TRenInfo&)
{
    result.clear();
}

void TTagParser::TagRand(TTagParser&, std::string& result, const TTagParams&, int, TRenInfo&)
{
    result.clear();
}

void TTagParser::TagRandStr(TTagParser&, std::string& result, const TTagParams&, int, TRenInfo&)
{
    result.clear();
}

void TTagParser::TagIncNrDir(TTagParser&, std::string& result, const TTagParams&, int, TRenInfo&)
{
    result.clear();
}

void TTagParser::TagSubstr(TTagParser&, std::string& result, const TTagParams&, int, TRenInfo&)
{
    result.clear();
}

void TTagParser::TagRSubstr(TTagParser&, std::string& result, const TTagParams&, int, TRenInfo&)
{
    result.clear();
}

void TTagParser::TagWord(TTagParser&, std::string& result, const TTagParams&, int, TRenInfo&)
{
    result.clear();
}

void TTagParser::TagExifTool(TTagParser&, std::string& result, const TTagParams&, int, TRenInfo&)
{
    result.clear();
}

void TTagParser::TagMediaType(TTagParser&, std::string& result, const TTagParams&, int, TRenInfo&)
{
    result.clear();
}

void TTagParser::TagFileType(TTagParser&, std::string& result, const TTagParams&, int, TRenInfo&)
{
    result.clear();
}

void TTagParser::TagMetadata(TTagParser&, std::string& result, const TTagParams&, int, TRenInfo&)
{
    result.clear();
}

void TTagParser::TagSubFolder(TTagParser&, std::string& result, const TTagParams&, int, TRenInfo&)
{
    result.clear();
}

void TTagParser::TagDate(TTagParser&, std::string& result, const TTagParams&, int, TRenInfo&)
{
    result.clear();
}

void TTagParser::TagTime(TTagParser&, std::string& result, const TTagParams&, int, TRenInfo&)
{
    result.clear();
}

void TTagParser::TagHour(TTagParser&, std::string& result, const TTagParams&, int, TRenInfo&)
{
    result.clear();
}

void TTagParser::TagMin(TTagParser&, std::string& result, const TTagParams&, int, TRenInfo&)
{
    result.clear();
}

void TTagParser::TagSec(TTagParser&, std::string& result, const TTagParams&, int, TRenInfo&)
{
    result.clear();
}

void TTagParser::TagYear(TTagParser&, std::string& result, const TTagParams&, int, TRenInfo&)
{
    result.clear();
}

void TTagParser::TagMonth(TTagParser&, std::string& result, const TTagParams&, int, TRenInfo&)
{
    result.clear();
}

void TTagParser::TagDay(TTagParser&, std::string& result, const TTagParams&, int, TRenInfo&)
{
    result.clear();
}

void TTagParser::TagUnixTimestamp(TTagParser&, std::string& result, const TTagParams&, int,
                                  TRenInfo&)
{
    result.clear();
}

void TTagParser::TagAudioYear(TTagParser&, std::string& result, const TTagParams&, int, TRenInfo&)
{
    result.clear();
}

void TTagParser::TagAudioTrack(TTagParser&, std::string& result, const TTagParams&, int, TRenInfo&)
{
    result.clear();
}

void TTagParser::TagAudioTrackCount(TTagParser&, std::string& result, const TTagParams&, int,
                                    TRenInfo&)
{
    result.clear();
}

void TTagParser::TagAudioDisc(TTagParser&, std::string& result, const TTagParams&, int, TRenInfo&)
{
    result.clear();
}

void TTagParser::TagAudioDiscCount(TTagParser&, std::string& result, const TTagParams&, int,
                                   TRenInfo&)
{
    result.clear();
}

void TTagParser::TagWidth(TTagParser&, std::string& result, const TTagParams&, int, TRenInfo&)
{
    result.clear();
}

void TTagParser::TagHeight(TTagParser&, std::string& result, const TTagParams&, int, TRenInfo&)
{
    result.clear();
}

void TTagParser::TagImgDPI(TTagParser&, std::string& result, const TTagParams&, int, TRenInfo&)
{
    result.clear();
}

void TTagParser::TagImgHour(TTagParser&, std::string& result, const TTagParams&, int, TRenInfo&)
{
    result.clear();
}

void TTagParser::TagImgMin(TTagParser&, std::string& result, const TTagParams&, int, TRenInfo&)
{
    result.clear();
}

void TTagParser::TagImgSec(TTagParser&, std::string& result, const TTagParams&, int, TRenInfo&)
{
    result.clear();
}

void TTagParser::TagImgYear(TTagParser&, std::string& result, const TTagParams&, int, TRenInfo&)
{
    result.clear();
}

void TTagParser::TagImgMonth(TTagParser&, std::string& result, const TTagParams&, int, TRenInfo&)
{
    result.clear();
}

void TTagParser::TagImgDay(TTagParser&, std::string& result, const TTagParams&, int, TRenInfo&)
{
    result.clear();
}

void TTagParser::TagImgSubSec(TTagParser&, std::string& result, const TTagParams&, int, TRenInfo&)
{
    result.clear();
}

void TTagParser::TagImgDateOriginal(TTagParser&, std::string& result, const TTagParams&, int,
                                    TRenInfo&)
{
    result.clear();
}

void TTagParser::TagImgDateCreate(TTagParser&, std::string& result, const TTagParams&, int,
                                  TRenInfo&)
{
    result.clear();
}

void TTagParser::TagImgTimeOriginal(TTagParser&, std::string& result, const TTagParams&, int,
                                    TRenInfo&)
{
    result.clear();
}

void TTagParser::TagImgTimeCreate(TTagParser&, std::string& result, const TTagParams&, int,
                                  TRenInfo&)
{
    result.clear();
}

void TTagParser::TagGPSLat(TTagParser&, std::string& result, const TTagParams&, int, TRenInfo&)
{
    result.clear();
}

void TTagParser::TagGPSLatDeg(TTagParser&, std::string& result, const TTagParams&, int, TRenInfo&)
{
    result.clear();
}

void TTagParser::TagGPSLatMin(TTagParser&, std::string& result, const TTagParams&, int, TRenInfo&)
{
    result.clear();
}

void TTagParser::TagGPSLatSec(TTagParser&, std::string& result, const TTagParams&, int, TRenInfo&)
{
    result.clear();
}

void TTagParser::TagGPSLatDir(TTagParser&, std::string& result, const TTagParams&, int, TRenInfo&)
{
    result.clear();
}

void TTagParser::TagGPSLng(TTagParser&, std::string& result, const TTagParams&, int, TRenInfo&)
{
    result.clear();
}

void TTagParser::TagGPSLngDeg(TTagParser&, std::string& result, const TTagParams&, int, TRenInfo&)
{
    result.clear();
}

void TTagParser::TagGPSLngMin(TTagParser&, std::string& result, const TTagParams&, int, TRenInfo&)
{
    result.clear();
}

void TTagParser::TagGPSLngSec(TTagParser&, std::string& result, const TTagParams&, int, TRenInfo&)
{
    result.clear();
}

void TTagParser::TagGPSLngDir(TTagParser&, std::string& result, const TTagParams&, int, TRenInfo&)
{
    result.clear();
}

void TTagParser::TagGPSAlt(TTagParser&, std::string& result, const TTagParams&, int, TRenInfo&)
{
    result.clear();
}

void TTagParser::TagGPSCity(TTagParser&, std::string& result, const TTagParams&, int, TRenInfo&)
{
    result.clear();
}

void TTagParser::TagGPSState(TTagParser&, std::string& result, const TTagParams&, int, TRenInfo&)
{
    result.clear();
}

void TTagParser::TagGPSStateShort(TTagParser&, std::string& result, const TTagParams&, int,
                                  TRenInfo&)
{
    result.clear();
}

void TTagParser::TagGPSCountry(TTagParser&, std::string& result, const TTagParams&, int, TRenInfo&)
{
    result.clear();
}

void TTagParser::TagGPSCountryShort(TTagParser&, std::string& result, const TTagParams&, int,
                                    TRenInfo&)
{
    result.clear();
}

void TTagParser::TagDateCreated(TTagParser&, std::string& result, const TTagParams&, int, TRenInfo&)
{
    result.clear();
}

void TTagParser::TagTimeCreated(TTagParser&, std::string& result, const TTagParams&, int, TRenInfo&)
{
    result.clear();
}

void TTagParser::TagHourCreated(TTagParser&, std::string& result, const TTagParams&, int, TRenInfo&)
{
    result.clear();
}

void TTagParser::TagMinCreated(TTagParser&, std::string& result, const TTagParams&, int, TRenInfo&)
{
    result.clear();
}

void TTagParser::TagSecCreated(TTagParser&, std::string& result, const TTagParams&, int, TRenInfo&)
{
    result.clear();
}

void TTagParser::TagYearCreated(TTagParser&, std::string& result, const TTagParams&, int, TRenInfo&)
{
    result.clear();
}

void TTagParser::TagMonthCreated(TTagParser&, std::string& result, const TTagParams&, int,
                                 TRenInfo&)
{
    result.clear();
}

void TTagParser::TagDayCreated(TTagParser&, std::string& result, const TTagParams&, int, TRenInfo&)
{
    result.clear();
}

void TTagParser::TagUnixTimestampCreated(TTagParser&, std::string& result, const TTagParams&, int,
                                         TRenInfo&)
{
    result.clear();
}

void TTagParser::TagDateModified(TTagParser&, std::string& result, const TTagParams&, int,
                                 TRenInfo&)
{
    result.clear();
}

void TTagParser::TagTimeModified(TTagParser&, std::string& result, const TTagParams&, int,
                                 TRenInfo&)
{
    result.clear();
}

void TTagParser::TagHourModified(TTagParser&, std::string& result, const TTagParams&, int,
                                 TRenInfo&)
{
    result.clear();
}

void TTagParser::TagMinModified(TTagParser&, std::string& result, const TTagParams&, int, TRenInfo&)
{
    result.clear();
}

void TTagParser::TagSecModified(TTagParser&, std::string& result, const TTagParams&, int, TRenInfo&)
{
    result.clear();
}

void TTagParser::TagYearModified(TTagParser&, std::string& result, const TTagParams&, int,
                                 TRenInfo&)
{
    result.clear();
}

void TTagParser::TagMonthModified(TTagParser&, std::string& result, const TTagParams&, int,
                                  TRenInfo&)
{
    result.clear();
}

void TTagParser::TagDayModified(TTagParser&, std::string& result, const TTagParams&, int, TRenInfo&)
{
    result.clear();
}

void TTagParser::TagUnixTimestampModified(TTagParser&, std::string& result, const TTagParams&, int,
                                          TRenInfo&)
{
    result.clear();
}

void TTagParser::TagFilesize(TTagParser&, std::string& result, const TTagParams&, int, TRenInfo&)
{
    result.clear();
}

void TTagParser::TagFilesizeKB(TTagParser&, std::string& result, const TTagParams&, int, TRenInfo&)
{
    result.clear();
}

void TTagParser::TagFilesizeMB(TTagParser&, std::string& result, const TTagParams&, int, TRenInfo&)
{
    result.clear();
}

void TTagParser::TagFilesizeGB(TTagParser&, std::string& result, const TTagParams&, int, TRenInfo&)
{
    result.clear();
}

void TTagParser::TagFilesizeTB(TTagParser&, std::string& result, const TTagParams&, int, TRenInfo&)
{
    result.clear();
}

void TTagParser::TagFilesizeText(TTagParser&, std::string& result, const TTagParams&, int,
                                 TRenInfo&)
{
    result.clear();
}

void TTagParser::TagVideoDuration(TTagParser&, std::string& result, const TTagParams&, int,
                                  TRenInfo&)
{
    result.clear();
}

void TTagParser::TagVideoDate(TTagParser&, std::string& result, const TTagParams&, int, TRenInfo&)
{
    result.clear();
}

void TTagParser::TagVideoTime(TTagParser&, std::string& result, const TTagParams&, int, TRenInfo&)
{
    result.clear();
}

void TTagParser::TagVideoHour(TTagParser&, std::string& result, const TTagParams&, int, TRenInfo&)
{
    result.clear();
}

void TTagParser::TagVideoMin(TTagParser&, std::string& result, const TTagParams&, int, TRenInfo&)
{
    result.clear();
}

void TTagParser::TagVideoSec(TTagParser&, std::string& result, const TTagParams&, int, TRenInfo&)
{
    result.clear();
}

void TTagParser::TagFromName(TTagParser&, std::string& result, const TTagParams&, int, TRenInfo&)
{
    result.clear();
}

void TTagParser::TagFromEmail(TTagParser&, std::string& result, const TTagParams&, int, TRenInfo&)
{
    result.clear();
}

void TTagParser::TagTo(TTagParser&, std::string& result, const TTagParams&, int, TRenInfo&)
{
    result.clear();
}

void TTagParser::TagToName(TTagParser&, std::string& result, const TTagParams&, int, TRenInfo&)
{
    result.clear();
}

void TTagParser::TagToEmail(TTagParser&, std::string& result, const TTagParams&, int, TRenInfo&)
{
    result.clear();
}

void TTagParser::TagCc(TTagParser&, std::string& result, const TTagParams&, int, TRenInfo&)
{
    result.clear();
}

void TTagParser::TagCcName(TTagParser&, std::string& result, const TTagParams&, int, TRenInfo&)
{
    result.clear();
}

void TTagParser::TagCcEmail(TTagParser&, std::string& result, const TTagParams&, int, TRenInfo&)
{
    result.clear();
}

void TTagParser::TagBcc(TTagParser&, std::string& result, const TTagParams&, int, TRenInfo&)
{
    result.clear();
}

void TTagParser::TagBccName(TTagParser&, std::string& result, const TTagParams&, int, TRenInfo&)
{
    result.clear();
}

void TTagParser::TagBccEmail(TTagParser&, std::string& result, const TTagParams&, int, TRenInfo&)
{
    result.clear();
}

void TTagParser::TagMD5(TTagParser&, std::string& result, const TTagParams&, int, TRenInfo&)
{
    result.clear();
}

void TTagParser::TagSHA1(TTagParser&, std::string& result, const TTagParams&, int, TRenInfo&)
{
    result.clear();
}
} // namespace nmw
