#pragma once

// The item values derived from metadata. Readers of different formats name the same fact
// differently (an image width is "PixelXDimension" or "ImageWidth", an artist "Artist" or "Lead
// Performer"); after the reader has loaded its file, one filler per media kind picks the first
// candidate for each common fact, stores it in the item's fields and adds it to the reader under
// one uniform key ("Width", "Author", "DateTaken" ...), so tags, columns and scripts find it under
// the same name whatever the format.

#include <string>
#include <string_view>
#include <vector>

namespace nmw {

class TRenInfo;
struct TAnalyzeSettings;

// Runs the fillers that apply, in the order image, audio, video, document; nothing without a
// reader. The first value stored under a uniform key wins, so an earlier filler's value stays.
void FillItemValues(TRenInfo& item, const TAnalyzeSettings& settings);

void FillImageValues(TRenInfo& item, const TAnalyzeSettings& settings);
void FillVideoValues(TRenInfo& item);
void FillAudioValues(TRenInfo& item);
void FillDocumentValues(TRenInfo& item);
// Image and video only; once per item.
void FillGpsValues(TRenInfo& item);

// The year of an audio year or date text ("2019-05-01" gives "2019"); other texts unchanged.
std::string YearText(std::string_view text);

// A track or disc text split at "/", "\", " of " and " " (the earlier separator wins where
// several match at one place; empty parts count).
std::vector<std::string_view> SplitNumberText(std::string_view text);

} // namespace nmw
