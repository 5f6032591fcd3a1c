/*
 * Walks an EXIF block, which is built like a TIFF file, and turns its entries into named text
 * values. The header gives the byte order and the first directory; ReadIFD goes through a
 * directory, and ReadEntry decodes one entry, then stores it, follows it into another directory,
 * or hands an embedded XMP, IPTC or Nikon block to a child reader. Depth, visited offsets and the
 * value budget are shared by the whole walk, so ResetWalk must run first. The header must be read
 * before other numbers, and the camera make before the maker note.
 */
#include "metadata/exif_reader.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <unordered_map>
#include <utility>

#include "app/platform/unicode_case.h"
#include "metadata/iptc_reader.h"
#include "metadata/number_text.h"
#include "metadata/stream_strings.h"
#include "metadata/xmp_reader.h"

namespace nmw {

namespace {

using enum TExifTagTable;

using TTagNames = std::unordered_map<std::uint16_t, std::string_view>;

// Tag names as the TIFF 6.0 and EXIF 3.0 documents name the fields.
const TTagNames& exifTagNames()
{
    // Built on first use and shared afterwards. Values are stored under these names and looked up
    // by them below ("make", "gpslatitude"), so renaming one also affects those lookups. Tags
    // handled by number alone, such as 254, 330, 513 and 34665, have no name here.
    static const TTagNames names{
        {256, "ImageWidth"},
        {257, "ImageLength"},
        {258, "BitsPerSample"},
        {259, "Compression"},
        {262, "PhotometricInterpretation"},
        {270, "ImageDescription"},
        {271, "Make"},
        {272, "Model"},
        {274, "Orientation"},
        {277, "SamplesPerPixel"},
        {282, "XResolution"},
        {283, "YResolution"},
        {284, "PlanarConfiguration"},
        {296, "ResolutionUnit"},
        {305, "Software"},
        {306, "DateTime"},
        {315, "Artist"},
        {530, "YCbCrSubSampling"},
        {531, "YCbCrPositioning"},
        {33432, "Copyright"},
        {33434, "ExposureTime"},
        {33437, "FNumber"},
        {34850, "ExposureProgram"},
        {34852, "SpectralSensitivity"},
        {34855, "PhotographicSensitivity"},
        {34856, "OECF"},
        {34864, "SensitivityType"},
        {34865, "StandardOutputSensitivity"},
        {34866, "RecommendedExposureIndex"},
        {34867, "ISOSpeed"},
        {34868, "ISOSpeedLatitudeyyy"},
        {34869, "ISOSpeedLatitudezzz"},
        {36864, "ExifVersion"},
        {36867, "DateTimeOriginal"},
        {36868, "DateTimeDigitized"},
        {36880, "OffsetTime"},
        {36881, "OffsetTimeOriginal"},
        {36882, "OffsetTimeDigitized"},
        {37122, "CompressedBitsPerPixel"},
        {37377, "ShutterSpeedValue"},
        {37378, "ApertureValue"},
        {37379, "BrightnessValue"},
        {37380, "ExposureBiasValue"},
        {37381, "MaxApertureValue"},
        {37382, "SubjectDistance"},
        {37383, "MeteringMode"},
        {37384, "LightSource"},
        {37385, "Flash"},
        {37386, "FocalLength"},
        {37396, "SubjectArea"},
        {37510, "UserComment"},
        {37520, "SubSecTime"},
        {37521, "SubSecTimeOriginal"},
        {37522, "SubSecTimeDigitized"},
        {37888, "Temperature"},
        {37889, "Humidity"},
        {37890, "Pressure"},
        {37891, "WaterDepth"},
        {37892, "Acceleration"},
        {37893, "CameraElevationAngle"},
        {40960, "FlashpixVersion"},
        {40961, "ColorSpace"},
        {40962, "PixelXDimension"},
        {40963, "PixelYDimension"},
        {40964, "RelatedSoundFile"},
        {41483, "FlashEnergy"},
        {41484, "SpatialFrequencyResponse"},
        {41486, "FocalPlaneXResolution"},
        {41487, "FocalPlaneYResolution"},
        {41488, "FocalPlaneResolutionUnit"},
        {41492, "SubjectLocation"},
        {41493, "ExposureIndex"},
        {41495, "SensingMethod"},
        {41728, "FileSource"},
        {41985, "CustomRendered"},
        {41986, "ExposureMode"},
        {41987, "WhiteBalance"},
        {41988, "DigitalZoomRatio"},
        {41989, "FocalLengthIn35mmFilm"},
        {41990, "SceneCaptureType"},
        {41991, "GainControl"},
        {41992, "Contrast"},
        {41993, "Saturation"},
        {41994, "Sharpness"},
        {41995, "DeviceSettingDescription"},
        {41996, "SubjectDistanceRange"},
        {42016, "ImageUniqueID"},
        {42032, "CameraOwnerName"},
        {42033, "BodySerialNumber"},
        {42034, "LensSpecification"},
        {42035, "LensMake"},
        {42036, "LensModel"},
        {42037, "LensSerialNumber"},
        {42038, "ImageTitle"},
        {42039, "Photographer"},
        {42040, "ImageEditor"},
        {42041, "CameraFirmware"},
        {42042, "RAWDevelopingSoftware"},
        {42043, "ImageEditingSoftware"},
        {42044, "MetadataEditingSoftware"},
        {42080, "CompositeImage"},
        {42081, "SourceImageNumberOfCompositeImage"},
        {42082, "SourceExposureTimesOfCompositeImage"},
        {42240, "Gamma"},
    };
    return names;
}

// The GPS attribute names of the EXIF document, tags 0 to 31.
const TTagNames& gpsTagNames()
{
    // A table of its own, because GPS tags reuse small numbers: 5 is GPSAltitudeRef here,
    // WhiteBalance in the Nikon table and SensorLeftBorder in the Panasonic one.
    static const TTagNames names{
        {0, "GPSVersionID"},        {1, "GPSLatitudeRef"},
        {2, "GPSLatitude"},         {3, "GPSLongitudeRef"},
        {4, "GPSLongitude"},        {5, "GPSAltitudeRef"},
        {6, "GPSAltitude"},         {7, "GPSTimeStamp"},
        {8, "GPSSatellites"},       {9, "GPSStatus"},
        {10, "GPSMeasureMode"},     {11, "GPSDOP"},
        {12, "GPSSpeedRef"},        {13, "GPSSpeed"},
        {14, "GPSTrackRef"},        {15, "GPSTrack"},
        {16, "GPSImgDirectionRef"}, {17, "GPSImgDirection"},
        {18, "GPSMapDatum"},        {19, "GPSDestLatitudeRef"},
        {20, "GPSDestLatitude"},    {21, "GPSDestLongitudeRef"},
        {22, "GPSDestLongitude"},   {23, "GPSDestBearingRef"},
        {24, "GPSDestBearing"},     {25, "GPSDestDistanceRef"},
        {26, "GPSDestDistance"},    {27, "GPSProcessingMethod"},
        {28, "GPSAreaInformation"}, {29, "GPSDateStamp"},
        {30, "GPSDifferential"},    {31, "GPSHPositioningError"},
    };
    return names;
}

const TTagNames& nikonTagNames()
{
    static const TTagNames names{
        {3, "ColorMode"},           {4, "Quality"},
        {5, "WhiteBalance"},        {6, "Sharpness"},
        {7, "FocusMode"},           {8, "FlashSetting"},
        {9, "FlashType"},           {15, "ISOSelection"},
        {26, "ImageProcessing"},    {55, "MechanicalShutterCount"},
        {128, "ImageAdjustment"},   {129, "ToneComp"},
        {130, "AuxiliaryLens"},     {133, "ManualFocusDistance"},
        {134, "DigitalZoom"},       {141, "ColorHue"},
        {143, "SceneMode"},         {144, "LightSource"},
        {149, "NoiseReduction"},    {156, "SceneAssist"},
        {162, "ImageDataSize"},     {165, "ImageCount"},
        {166, "DeletedImageCount"}, {167, "ShutterCount"},
        {169, "ImageOptimization"}, {170, "Saturation"},
        {171, "VariProgram"},       {172, "ImageStabilization"},
        {173, "AFResponse"},        {179, "ToningEffect"},
    };
    return names;
}

// Some numbers shared with the main table differ in meaning: 284 is Gamma here and
// PlanarConfiguration there. Tag 46 is absent, as ReadEntry turns it into the thumbnail's place
// instead of a value.
const TTagNames& panasonicTagNames()
{
    static const TTagNames names{
        {1, "PanasonicRawVersion"},
        {2, "SensorWidth"},
        {3, "SensorHeight"},
        {4, "SensorTopBorder"},
        {5, "SensorLeftBorder"},
        {6, "SensorBottomBorder"},
        {7, "SensorRightBorder"},
        {9, "CFAPattern"},
        {10, "BitsPerSample"},
        {28, "BlackLevelRed"},
        {29, "BlackLevelGreen"},
        {30, "BlackLevelBlue"},
        {36, "WBRedLevel"},
        {37, "WBGreenLevel"},
        {38, "WBBlueLevel"},
        {45, "RawFormat"},
        {47, "CropTop"},
        {48, "CropLeft"},
        {49, "CropBottom"},
        {50, "CropRight"},
        {271, "Make"},
        {272, "Model"},
        {274, "Orientation"},
        {280, "RawDataOffset"},
        {284, "Gamma"},
        {315, "Artist"},
        {33432, "Copyright"},
    };
    return names;
}

struct TCodeText
{
    std::uint32_t code;
    std::string_view text;
};

// A code that is not listed gives an empty view, and the callers pass that empty text on in place
// of the number.
template <std::size_t N>
std::string_view lookup(const std::array<TCodeText, N>& table, std::uint32_t code)
{
    for (const TCodeText& entry : table)
        if (entry.code == code)
            return entry.text;
    return {};
}

constexpr std::array<TCodeText, 2> kCompression{{{1, "uncompressed"}, {6, "JPEG"}}};
constexpr std::array<TCodeText, 5> kResolutionUnit{
    {{1, "None"}, {2, "inches"}, {3, "cm"}, {4, "mm"}, {5, "um"}}};
constexpr std::array<TCodeText, 10> kExposureProgram{{{0, "Not Defined"},
                                                      {1, "Manual"},
                                                      {2, "Program AE"},
                                                      {3, "Aperture-priority AE"},
                                                      {4, "Shutter speed priority AE"},
                                                      {5, "Creative (Slow speed)"},
                                                      {6, "Action (High speed)"},
                                                      {7, "Portrait"},
                                                      {8, "Landscape"},
                                                      {9, "Bulb"}}};
constexpr std::array<TCodeText, 8> kSensitivityType{
    {{0, "Unknown"},
     {1, "Standard Output Sensitivity"},
     {2, "Recommended Exposure Index"},
     {3, "ISO Speed"},
     {4, "Standard Output Sensitivity and Recommended Exposure Index"},
     {5, "Standard Output Sensitivity and ISO Speed"},
     {6, "Recommended Exposure Index and ISO Speed"},
     {7, "Standard Output Sensitivity, Recommended Exposure Index and ISO Speed"}}};
constexpr std::array<TCodeText, 8> kMeteringMode{{{0, "Unknown"},
                                                  {1, "Average"},
                                                  {2, "Center-weighted average"},
                                                  {3, "Spot"},
                                                  {4, "Multi-spot"},
                                                  {5, "Multi-segment"},
                                                  {6, "Partial"},
                                                  {255, "Other"}}};
constexpr std::array<TCodeText, 22> kLightSource{{{0, "Unknown"},
                                                  {1, "Daylight"},
                                                  {2, "Fluorescent"},
                                                  {3, "Tungsten (Incandescent)"},
                                                  {4, "Flash"},
                                                  {9, "Fine Weather"},
                                                  {10, "Cloudy"},
                                                  {11, "Shade"},
                                                  {12, "Daylight Fluorescent"},
                                                  {13, "Day White Fluorescent"},
                                                  {14, "Cool White Fluorescent"},
                                                  {15, "White Fluorescent"},
                                                  {16, "Warm White Fluorescent"},
                                                  {17, "Standard Light A"},
                                                  {18, "Standard Light B"},
                                                  {19, "Standard Light C"},
                                                  {20, "D55"},
                                                  {21, "D65"},
                                                  {22, "D75"},
                                                  {23, "D50"},
                                                  {24, "ISO Studio Tungsten"},
                                                  {255, "Other"}}};
// The codes are sums of flag bits, but the table is searched for the whole number. 25 is 24 (auto
// mode) + 1 (fired), and 89 adds 64 for red-eye reduction. A combination that has no row, such as
// 2, gives empty text.
constexpr std::array<TCodeText, 27> kFlash{
    {{0, "No Flash"},
     {1, "Fired"},
     {5, "Fired, Return not detected"},
     {7, "Fired, Return detected"},
     {8, "On, Did not fire"},
     {9, "On, Fired"},
     {13, "On, Return not detected"},
     {15, "On, Return detected"},
     {16, "Off, Did not fire"},
     {20, "Off, Did not fire, Return not detected"},
     {24, "Auto, Did not fire"},
     {25, "Auto, Fired"},
     {29, "Auto, Fired, Return not detected"},
     {31, "Auto, Fired, Return detected"},
     {32, "No flash function"},
     {48, "Off, No flash function"},
     {65, "Fired, Red-eye reduction"},
     {69, "Fired, Red-eye reduction, Return not detected"},
     {71, "Fired, Red-eye reduction, Return detected"},
     {73, "On, Red-eye reduction"},
     {77, "On, Red-eye reduction, Return not detected"},
     {79, "On, Red-eye reduction, Return detected"},
     {80, "Off, Red-eye reduction"},
     {88, "Auto, Did not fire, Red-eye reduction"},
     {89, "Auto, Fired, Red-eye reduction"},
     {93, "Auto, Fired, Red-eye reduction, Return not detected"},
     {95, "Auto, Fired, Red-eye reduction, Return detected"}}};
constexpr std::array<TCodeText, 5> kColorSpace{{{1, "sRGB"},
                                                {2, "Adobe RGB"},
                                                {65533, "Wide Gamut RGB"},
                                                {65534, "ICC Profile"},
                                                {65535, "Uncalibrated"}}};
constexpr std::array<TCodeText, 8> kSensingMethod{{{1, "Monochrome area"},
                                                   {2, "One-chip color area"},
                                                   {3, "Two-chip color area"},
                                                   {4, "Three-chip color area"},
                                                   {5, "Color sequential area"},
                                                   {6, "Monochrome linear"},
                                                   {7, "Trilinear"},
                                                   {8, "Color sequential linear"}}};
constexpr std::array<TCodeText, 3> kFileSource{
    {{1, "Film Scanner"}, {2, "Reflection Print Scanner"}, {3, "Digital Camera"}}};
constexpr std::array<TCodeText, 3> kExposureMode{{{0, "Auto"}, {1, "Manual"}, {2, "Auto bracket"}}};
constexpr std::array<TCodeText, 2> kWhiteBalance{{{0, "Auto"}, {1, "Manual"}}};
constexpr std::array<TCodeText, 5> kSceneCaptureType{
    {{0, "Standard"}, {1, "Landscape"}, {2, "Portrait"}, {3, "Night"}, {4, "Other"}}};
constexpr std::array<TCodeText, 5> kGainControl{{{0, "None"},
                                                 {1, "Low gain up"},
                                                 {2, "High gain up"},
                                                 {3, "Low gain down"},
                                                 {4, "High gain down"}}};
constexpr std::array<TCodeText, 3> kNormalLowHigh{{{0, "Normal"}, {1, "Low"}, {2, "High"}}};
constexpr std::array<TCodeText, 4> kCompositeImage{{{0, "unknown"},
                                                    {1, "non-composite image"},
                                                    {2, "General composite image"},
                                                    {3, "Composite image captured when shooting"}}};
constexpr std::array<TCodeText, 8> kOrientation{{{1, "Horizontal (normal)"},
                                                 {2, "Mirror horizontal"},
                                                 {3, "Rotate 180"},
                                                 {4, "Mirror vertical"},
                                                 {5, "Mirror horizontal and rotate 270 CW"},
                                                 {6, "Rotate 90 CW"},
                                                 {7, "Mirror horizontal and rotate 90 CW"},
                                                 {8, "Rotate 270 CW"}}};

// True when the main table replaces the entry's text by a readable one; text is that one.
bool mainValueText(std::uint16_t tag, std::uint32_t num, double real, std::string& text)
{
    // num carries the integer types and real the rational ones, so the APEX cases use real and the
    // coded cases num. Orientation is missing here since ReadEntry names it for Panasonic files
    // too.
    switch (tag) {
    case 259:
        text = lookup(kCompression, num);
        return true;
    case 296:
    case 41488:
        text = lookup(kResolutionUnit, num);
        return true;
    case 34850:
        text = lookup(kExposureProgram, num);
        return true;
    case 34864:
        text = lookup(kSensitivityType, num);
        return true;
    // A stored value of 7 gives 2^7 = 128 and the text "1/128"; when the rounding yields no number
    // the text is empty.
    case 37377: {
        // APEX time value: the exposure is 1 / 2^Tv seconds.
        const auto denominator = RoundToInt64(std::pow(2.0, real));
        text = denominator ? "1/" + std::to_string(*denominator) : std::string();
        return true;
    }
    // A stored value of 5 gives 1.4142^5 = 5.657, written with one decimal.
    case 37378:
        // APEX aperture value: the f-number is sqrt(2)^Av.
        text = FormatFloatDecimals(std::pow(std::sqrt(2.0), real), 1);
        return true;
    case 37383:
        text = lookup(kMeteringMode, num);
        return true;
    case 37384:
        text = lookup(kLightSource, num);
        return true;
    case 37385:
        text = lookup(kFlash, num);
        return true;
    case 40961:
        text = lookup(kColorSpace, num);
        return true;
    case 41495:
        text = lookup(kSensingMethod, num);
        return true;
    case 41728:
        text = lookup(kFileSource, num);
        return true;
    case 41986:
        text = lookup(kExposureMode, num);
        return true;
    case 41987:
        text = lookup(kWhiteBalance, num);
        return true;
    case 41990:
        text = lookup(kSceneCaptureType, num);
        return true;
    case 41991:
        text = lookup(kGainControl, num);
        return true;
    case 41992:
    case 41993:
    case 41994:
        text = lookup(kNormalLowHigh, num);
        return true;
    case 42080:
        text = lookup(kCompositeImage, num);
        return true;
    default:
        return false;
    }
}

// Bytes of one value of a TIFF field type (TIFF 6.0, section 2; 129 is EXIF 3.0's UTF-8).
std::uint64_t typeSize(std::uint16_t type)
{
    // Used for the length of an embedded block, where LONG with a count of 3 means 12 bytes.
    // One-byte types and unknown ones share the default.
    switch (type) {
    case 3:
    case 8:
        return 2;
    case 4:
    case 9:
    case 11:
    case 13:
        return 4;
    case 5:
    case 10:
    case 12:
        return 8;
    default:
        return 1;
    }
}

// A reader over the block from position to its end; throws TCorruptData when position lies
// beyond the block.
TByteReader at(const TByteReader& block, std::uint64_t position)
{
    // A position equal to the size is allowed and gives an empty reader.
    if (position > block.size())
        throw TCorruptData("EXIF offset outside the block");
    return block.window(position, block.size() - position);
}

// EXIF strings end at their first zero byte (EXIF 3.0, 4.6.2); what some cameras leave after it
// ("ION230\0F") is not part of the value, and a zero byte must never reach a file name.
std::string untilZero(std::string text)
{
    if (const auto zero = text.find('\0'); zero != std::string::npos)
        text.resize(zero);
    return text;
}

// Five letters are compared, so "NIKON CORPORATION" and "Nikon" both match; a shorter make never
// does.
bool startsWithNikon(std::string_view make)
{
    return make.size() >= 5 && asciiLower(make.substr(0, 5)) == "nikon";
}

} // namespace

// ---- TExif ----

std::string_view TExif::GetTagName(std::uint16_t tag, TExifTagTable table)
{
    const TTagNames* names = nullptr;
    switch (table) {
    case ettMain:
        names = &exifTagNames();
        break;
    case ettGps:
        names = &gpsTagNames();
        break;
    case ettNikon:
        names = &nikonTagNames();
        break;
    case ettPanasonic:
        names = &panasonicTagNames();
        break;
    }
    if (names == nullptr)
        return {};
    const auto it = names->find(tag);
    return it == names->end() ? std::string_view() : it->second;
}

// Moves the cursor past "Exif" and the zero bytes behind it, however many there are: from
// "Exif\0\0II" it stops at the "II" that ReadHeaderFields wants. A block without the identifier is
// left where it is.
void SkipExifIdentifier(TByteReader& block)
{
    if (!block.startsWith("Exif"))
        return;
    block.skip(4);
    std::uint8_t next = 0;
    while (!block.atEnd()) {
        block.peek({&next, 1});
        if (next != 0)
            break;
        block.skip(1);
    }
}

void TExif::InitTagNames()
{
    (void)exifTagNames();
    (void)gpsTagNames();
    (void)nikonTagNames();
    (void)panasonicTagNames();
}

// Depends on BigEndian, which ReadHeaderFields sets first: the bytes 01 02 are 258 in an "MM"
// block and 513 in an "II" block.
std::uint16_t TExif::ReadWord(TByteReader& reader) const
{
    return reader.u16(order());
}

std::uint32_t TExif::ReadDWord(TByteReader& reader) const
{
    return reader.u32(order());
}

// Clears what one walk leaves behind, so the object can be loaded again. The stored values are not
// touched here.
void TExif::ResetWalk(std::uint64_t blockSize)
{
    InitTagNames();
    visitedIfds_ = TVisitedOffsets(kMaxExifIfds);
    ifdDepth_ = 0;
    gpsJoined_ = {};
    // The smaller of the fixed cap and a multiple of the block size. Comparing by division first
    // keeps the product from overflowing for a huge blockSize.
    valueBudget_ = blockSize > kMaxExifValueBytes / kExifValueBytesPerBlockByte
                       ? kMaxExifValueBytes
                       : blockSize * kExifValueBytesPerBlockByte;
    valueBudgetSpent_ = false;
    readingIfd0_ = false;
    ifd0SubfileType_ = 0;
    subIfds_.clear();
    makerNoteRead_ = false;
}

// Grants the whole request or nothing. With 100 bytes left, 60 are granted and leave 40; a further
// 50 are refused, which sets the budget to 0 and raises valueBudgetSpent_. That flag ends the
// loops in ReadIFD, so the walk stops while values already stored are kept.
bool TExif::spendValueBytes(std::uint64_t bytes)
{
    if (bytes > valueBudget_) {
        valueBudget_ = 0;
        valueBudgetSpent_ = true;
        return false;
    }
    valueBudget_ -= bytes;
    return true;
}

void TExif::ReadFromStream(TByteReader& stream)
{
    TByteReader block = stream.rest();
    ResetWalk(block.size());
    if (!ReadHeader(block))
        return;
    const TExifTagTable table = TiffMagic == 85 ? ettPanasonic : TagTable;
    // Lets ReadEntry collect the subfile type and sub-directory offsets, which count only in IFD0.
    readingIfd0_ = true;
    ReadIFD(block, table);
    readingIfd0_ = false;
    // A directory left part-way leaves the cursor inside its entries, not on the link to IFD1.
    if (valueBudgetSpent_)
        return;
    // IFD1 (the thumbnail's directory); no directory after it is read.
    const std::uint32_t next = ReadDWord(block);
    // A link of 0 means there is no further directory. The cursor is moved on a copy, and offsets
    // count from the start of the block, where the header stands.
    if (next > 0 && next < block.size()) {
        TByteReader ifd1 = block;
        ifd1.seek(next);
        ReadIFD(ifd1, TagTable);
    }
    // Last, since a damaged sub-directory ends the load.
    if ((ifd0SubfileType_ & 1u) != 0)
        ReadFullImageSize(block);
}

// With a count of 1 the field itself holds the offset; with more it holds the place of a list of
// offsets. A list that does not fit in the block is ignored as a whole.
void TExif::ReadSubIfdOffsets(const TByteReader& field, const TByteReader& block,
                              std::uint32_t count)
{
    TByteReader offsets = field;
    offsets.seek(0);
    if (count > 1) {
        const std::uint32_t at = ReadDWord(offsets);
        // The product is formed in 64 bits, since a count of 0x40000000 times 4 would wrap to 0 in
        // 32 bits and pass. Testing at against the size first keeps the subtraction from going
        // below zero.
        if (at >= block.size() || block.size() - at < std::uint64_t{count} * 4)
            return;
        offsets = block.window(at, std::uint64_t{count} * 4);
    }
    for (std::uint32_t i = 0; i < count && i < kMaxSubIfds; ++i)
        subIfds_.push_back(ReadDWord(offsets));
}

// Called when bit 0 of IFD0's subfile type is set, which marks a reduced-size image. It takes the
// first sub-directory that describes a full-size picture with both dimensions and stops there; if
// none does, the size from IFD0 stays.
void TExif::ReadFullImageSize(const TByteReader& block)
{
    // Raw files (DNG, NEF) and some TIFFs keep a small preview in IFD0 and the picture itself in
    // a sub-directory; its size is the one a person means. Only the type and size are taken
    // from there: the sub-directories describe image data, not the photo.
    for (const std::uint32_t offset : subIfds_) {
        if (offset >= block.size())
            continue;
        TByteReader ifd = block;
        ifd.seek(offset);
        const std::uint16_t count = ReadWord(ifd);
        if (count == 0 || count > 254)
            continue;
        std::uint32_t subfileType = 0;
        std::uint32_t width = 0;
        std::uint32_t height = 0;
        for (std::uint16_t i = 0; i < count; ++i) {
            const std::uint16_t tag = ReadWord(ifd);
            const std::uint16_t type = ReadWord(ifd);
            const std::uint32_t n = ReadDWord(ifd);
            // Taken for each entry before the filter, so the cursor moves on by the full 12 bytes
            // (2 + 2 + 4 + 4) even when the entry is skipped.
            TByteReader field = ifd.sub(4);
            if (n != 1 || (type != 3 && type != 4))
                continue;
            // A SHORT sits in the first two bytes of the field. Read as a LONG from an "MM" block,
            // a width of 4000 would come out as 4000 * 65536 = 262144000.
            const std::uint32_t value = type == 3 ? ReadWord(field) : ReadDWord(field);
            if (tag == 254)
                subfileType = value;
            else if (tag == 256)
                width = value;
            else if (tag == 257)
                height = value;
        }
        // 0 marks the full-size image and is also the value when tag 254 is absent.
        if (subfileType != 0 || width == 0 || height == 0)
            continue;
        for (const auto& [key, value] : {std::pair{"ImageWidth", width}, {"ImageLength", height}})
            if (!Values.ReplaceValue(key, std::to_string(value)))
                Values.AddValue(key, std::to_string(value));
        return;
    }
}

// Thumbnail offsets count from the block's start; BaseOffset turns them into positions in the
// whole source. TMakerNote sets it itself and calls ReadHeaderFields directly.
bool TExif::ReadHeader(TByteReader& block)
{
    BaseOffset = checkedCast<std::int64_t>(block.sourceOffset());
    return ReadHeaderFields(block);
}

// Leaves the cursor on the first directory when it returns true. The byte order must be set before
// the two numbers are read. The header takes 8 bytes (2 + 2 + 4), so an offset of 8 means a
// directory directly behind it and a smaller one would point into it.
bool TExif::ReadHeaderFields(TByteReader& block)
{
    if (block.startsWith("II"))
        BigEndian = false;
    else if (block.startsWith("MM"))
        BigEndian = true;
    else
        return false;
    block.skip(2);
    const std::uint16_t magic = ReadWord(block);
    const std::uint32_t offset = ReadDWord(block);
    if ((magic != 42 && magic != TiffMagic) || offset < 8)
        return false;
    block.seek(offset);
    return true;
}

// Expects the cursor on the entry count of a directory. ReadEntry calls it again for the EXIF and
// GPS directories, so the limits below are what ends such a chain.
void TExif::ReadIFD(TByteReader& block, TExifTagTable table)
{
    // A directory nested too deep is skipped without an error, so the values read so far stay.
    if (ifdDepth_ >= kMaxIfdDepth)
        return;
    // A directory reached a second time (a sub-IFD pointer or IFD1 link back into the chain) is
    // not read again: its values are those of the first reading.
    if (!visitedIfds_.insert(block.position()))
        return;
    // Raises ifdDepth_ for this call and lowers it on each way out, exceptions included. Entries
    // of IFD0 therefore see a depth of 1, which ReadEntry tests.
    const TNestingGuard guard(ifdDepth_, kMaxIfdDepth);

    const std::uint16_t count = ReadWord(block);
    // 255 entries or more are taken as a damaged directory.
    if (count >= 1 && count <= 254)
        for (std::uint16_t i = 0; i < count && !valueBudgetSpent_; ++i)
            ReadEntry(block, table);

    // Done after the loop, since both the coordinate and its reference must have been stored. The
    // text 57 deg 42' 30" and the reference N become 57 deg 42' 30" N.
    if (table == ettGps) {
        constexpr std::array<std::pair<std::string_view, std::string_view>, 2> kCoordinates{
            {{"gpslatitude", "gpslatituderef"}, {"gpslongitude", "gpslongituderef"}}};
        for (std::size_t i = 0; i < kCoordinates.size(); ++i) {
            const auto& [coordinate, reference] = kCoordinates[i];
            const std::string* value = Values.find(coordinate);
            const std::string* ref = Values.find(reference);
            // gpsJoined_ keeps a second GPS directory from adding the letter again.
            if (!gpsJoined_[i] && value != nullptr && ref != nullptr) {
                Values.ReplaceValue(coordinate, *value + " " + *ref);
                gpsJoined_[i] = true;
            }
        }
    }
}

// For text of up to 4 bytes, which lies in the value field itself. A charge refused by the budget
// gives empty text.
std::string TExif::ReadStringInPlace(TByteReader& field, std::uint32_t count)
{
    if (count == 0)
        return {};
    const std::uint64_t n = std::min<std::uint64_t>(count, field.remaining());
    if (!spendValueBytes(n))
        return {};
    return untilZero(field.string(n));
}

// Unlike at(), an offset outside the block gives empty text and no exception, so one bad string
// does not end the load.
std::string TExif::ReadStringAt(TByteReader& field, const TByteReader& block, std::uint32_t count)
{
    const std::uint32_t offset = ReadDWord(field);
    // Bytes past the end of the block count as zero bytes, which the stored value drops.
    if (offset >= block.size())
        return {};
    TByteReader text = block.window(offset, block.size() - offset);
    // A string that runs off the end is shortened: offset 990 and count 20 in a block of 1000
    // bytes give at most 10 bytes. The cap limits one string, the budget all of them together.
    const std::uint64_t n = std::min({std::uint64_t{count}, text.remaining(), kMaxTextBytes});
    if (!spendValueBytes(n))
        return {};
    return untilZero(text.string(n));
}

// Works in stages: decode the value into text, num or real by type, then deal with tags that point
// elsewhere, and at last swap codes for words and store the text. The 12 bytes of the entry are
// consumed before any return, so the caller's cursor stands on the next entry.
void TExif::ReadEntry(TByteReader& block, TExifTagTable table)
{
    const std::uint16_t tag = ReadWord(block);
    const std::string_view name = GetTagName(tag, table);
    std::uint16_t type = ReadWord(block);
    // Kept because type may be changed below, while the length of a block must be worked out from
    // the type in the file: 3000 BYTEs are 3000 bytes, not 12000.
    const std::uint16_t storedType = type;
    const std::uint32_t count = ReadDWord(block);
    const std::uint64_t fieldPosition = block.position();
    TByteReader field = block.sub(4);

    const bool mainLike = table == ettMain || table == ettPanasonic;
    // Pointer and block tags whose value field is the location of something else, never a value.
    const bool blockTag = mainLike && (tag == 700 || tag == 33723 || tag == 37500);

    // An XMP packet declared as BYTE is a LONG offset to the packet.
    if (tag == 700 && type == 1)
        type = 4;

    // text is what gets stored, num serves codes, offsets and pointers, real the APEX conversions.
    // A type without a case below leaves all three empty or 0.
    std::string text;
    std::uint32_t num = 0;
    double real = 0;

    // Where a field's values lie: in the 4-byte value field when they fit, else at the offset the
    // field holds (TIFF 6.0, section 2). Reading the offset itself as the value would give the
    // offset, not the value (BitsPerSample 8,8,8 of an RGB TIFF).
    const auto values = [&](std::uint64_t size) {
        // Two SHORTs make 4 bytes and lie in the field; three make 6 and lie at an offset. The
        // callers read one value from the result, so 8,8,8 is stored as "8".
        if (checkedMul(count, size) <= 4) {
            TByteReader inPlace = field;
            inPlace.seek(0);
            return inPlace;
        }
        TByteReader offsetField = field;
        offsetField.seek(0);
        return at(block, ReadDWord(offsetField));
    };

    switch (type) {
    case 1: { // BYTE
        TByteReader v = values(1);
        num = v.u8();
        text = std::to_string(num);
        break;
    }
    case 2:     // ASCII
    case 129: { // UTF-8
        text = count <= 4 ? ReadStringInPlace(field, count) : ReadStringAt(field, block, count);
        // ASCII fields often hold UTF-8 ("Göteborg") or Windows-1252 ("©") written by cameras
        // and editors; read as plain ASCII those letters would become "?" in file names.
        text = type == 2 ? utf8OrWindows1252(text) : TCodePage::utf8().toUtf8(text);
        break;
    }
    case 3: { // SHORT
        TByteReader v = values(2);
        num = ReadWord(v);
        text = std::to_string(num);
        break;
    }
    case 4:    // LONG
    case 13: { // IFD: a LONG that points at a directory (the TIFF Trees technical note)
        // The field of a block tag is already the offset of the block. Going through values()
        // would, for a count above 1, fetch the first four bytes of the block as if they were the
        // offset.
        if (blockTag) {
            num = ReadDWord(field);
        } else {
            TByteReader v = values(4);
            num = ReadDWord(v);
        }
        text = std::to_string(num);
        break;
    }
    case 5:    // RATIONAL
    case 10: { // SRATIONAL
        // A rational takes 8 bytes and never fits the field, so it is read at an offset; one
        // outside the block throws.
        TByteReader v = at(block, ReadDWord(field));
        // Each call reads the next pair from v. A zero denominator gives infinity or NaN, since
        // the division is done in doubles.
        const auto quotient = [&]() {
            const std::uint32_t n = ReadDWord(v);
            const std::uint32_t d = ReadDWord(v);
            // The bits FFFFFFFF mean -1 in an SRATIONAL and 4294967295 in a RATIONAL, hence the
            // cast before the conversion.
            if (type == 10)
                return static_cast<double>(static_cast<std::int32_t>(n)) /
                       static_cast<double>(static_cast<std::int32_t>(d));
            return static_cast<double>(n) / static_cast<double>(d);
        };
        // Some phones write the GPS triples as SRATIONAL; read as one number they would lose the
        // minutes and seconds and put the position kilometres off.
        if (table == ettGps && count == 3 && (tag == 2 || tag == 4 || tag == 7)) {
            // Three separate statements fix the order of the reads; inside one expression the
            // compiler could call quotient in another order and swap degrees and seconds. Values
            // of 57, 42 and 30 give 57 deg 42' 30"; a time of 12, 30 and 15 gives 12:30:15.
            const double a = quotient();
            const double b = quotient();
            const double c = quotient();
            if (tag == 7)
                text = FormatFloatGeneral(a) + ":" + FormatFloatGeneral(b) + ":" +
                       FormatFloatGeneral(c);
            else
                text = FormatFloatGeneral(a) + " deg " + FormatFloatGeneral(b) + "' " +
                       FormatFloatGeneral(c) + "\"";
        } else {
            const double q = quotient();
            text = FormatFloatDecimals(q, 2);
            if (table != ettGps || type == 10)
                real = q;
        }
        break;
    }
    case 7: // UNDEFINED
        // More than 4 bytes means the field is an offset, which maker notes need in num. Version
        // tags hold characters such as "0232" and become text. Other short fields give their first
        // byte as a code: FileSource 3 becomes "Digital Camera" further down.
        if (count > 4) {
            num = ReadDWord(field);
        } else if (count >= 1 &&
                   (tag == 36864 || tag == 40960 || (table == ettPanasonic && tag == 1))) {
            text = TCodePage::usAscii().toUtf8(ReadStringInPlace(field, count));
        } else if (count >= 1) {
            num = field.u8();
        }
        break;
    // Signed integers where the unsigned type is usual (Orientation or the GPS pointer written as
    // SLONG) are read as the same number, so coded values are named and pointers followed.
    case 8: { // SSHORT
        // num keeps the raw bits and text the signed number: FFFF gives 65535 and "-1".
        TByteReader v = values(2);
        num = ReadWord(v);
        text = std::to_string(static_cast<std::int16_t>(num));
        break;
    }
    case 9: { // SLONG
        TByteReader v = values(4);
        num = ReadDWord(v);
        text = std::to_string(static_cast<std::int32_t>(num));
        break;
    }
    default:
        break;
    }

    // The full-size JPEG inside an RW2 file.
    if (table == ettPanasonic && tag == 46) {
        // count is taken as the length in bytes. In a block of 1000, offset 900 with 100 bytes
        // fits and with 101 is ignored. Both members are set together, so offset and length stay a
        // pair.
        if (num > 0 && num < block.size() && block.size() - num >= count) {
            ThumbnailOffset = BaseOffset + num;
            ThumbnailLength = count;
        }
        return;
    }

    // Followed only from the main and Panasonic tables; GPS and maker-note directories treat the
    // same numbers as plain entries.
    if (mainLike && (blockTag || tag == 34665 || tag == 34853)) {
        const std::uint64_t length = checkedMul(count, typeSize(storedType));
        // A block of up to 4 bytes sits in the value field itself.
        const std::uint64_t position = blockTag && length <= 4 ? fieldPosition : num;
        // A pointer outside the block is passed over without an error; this also guarantees that
        // size minus position in the calls below cannot go below zero.
        if (position >= block.size())
            return;
        // What an embedded block hands to its child reader counts against the value budget, so
        // entries pointing again and again at one large block cannot have it parsed each time.
        if (blockTag && !spendValueBytes(std::min(length, block.size() - position)))
            return;
        switch (tag) {
        case 700:
            LoadXmpBlock(block, position, length);
            break;
        case 33723:
            LoadIptcBlock(block, position, length);
            break;
        case 37500:
            LoadMakerNote(block, position);
            break;
        // Both pointers are followed on a copy, so the outer loop goes on with the entry after
        // this one. The EXIF directory uses the main names even when the pointer stood in a
        // Panasonic file.
        default: {
            TByteReader ifd = block;
            ifd.seek(position);
            ReadIFD(ifd, tag == 34665 ? ettMain : ettGps);
            break;
        }
        }
        return;
    }

    // readingIfd0_ is still set while the EXIF and GPS directories under IFD0 are read, so the
    // depth test is needed to leave their entries out.
    if (readingIfd0_ && ifdDepth_ == 1 && table == ettMain) {
        if (tag == 254)
            ifd0SubfileType_ = num;
        else if (tag == 330 && (storedType == 4 || storedType == 13))
            ReadSubIfdOffsets(field, block, count);
    }

    // The result of mainValueText can be ignored: when it returns false, text is unchanged and the
    // plain number or string is stored.
    if (table == ettMain) {
        if (tag == 513)
            ThumbnailOffset = BaseOffset + num;
        else if (tag == 514)
            ThumbnailLength = num;
        (void)mainValueText(tag, num, real, text);
    }
    if (mainLike && tag == 274)
        text = lookup(kOrientation, num);

    AddValue(name, text);
}

// The caller has made sure that position lies inside the block, so the subtraction cannot wrap. A
// packet longer than what is left ends the load with an exception, not a shortened parse. The
// child sees just its window.
void TExif::LoadXmpBlock(const TByteReader& block, std::uint64_t position, std::uint64_t length)
{
    if (length > block.size() - position)
        throw TCorruptData("XMP block runs past the end of the EXIF data");
    TByteReader packet = block.window(position, length);
    Children.GetOrAdd<TXmp>(kPriorityXmp).LoadFromStream(packet);
}

void TExif::LoadIptcBlock(const TByteReader& block, std::uint64_t position, std::uint64_t length)
{
    if (length > block.size() - position)
        throw TCorruptData("IPTC block runs past the end of the EXIF data");
    TByteReader data = block.window(position, length);
    Children.GetOrAdd<TIptc>(kPriorityIptc).LoadFromStream(data);
}

// Depends on the make having been stored already, which holds for a file whose entries are sorted
// by tag, since 271 comes before 34665, the pointer to the directory with the note. Notes of other
// makers are left unread.
void TExif::LoadMakerNote(const TByteReader& block, std::uint64_t position)
{
    if (makerNoteRead_ || !startsWithNikon(GetValue("make")))
        return;
    // Set before the parse, so a note that fails part-way or turns up again is not read twice.
    makerNoteRead_ = true;
    // "Nikon", its zero byte and four version bytes precede the maker note's own TIFF header, to
    // which the offsets inside the maker note count.
    constexpr std::uint64_t kNikonSignatureSize = 10;
    TMakerNote& child = Children.GetOrAdd<TMakerNote>(kPriorityMakerNote);
    // Must be set before loading, because the child names its tags through TagTable.
    child.TagTable = ettNikon;
    // The note's window runs to the end of the enclosing EXIF block, not to the byte count of its
    // entry: cameras write strings whose bytes lie past that count ("AUTO" would be read as
    // "AU"). Offsets are still bounded by the EXIF block.
    const std::uint64_t noteSize = block.size() - position;
    if (kNikonSignatureSize > noteSize)
        return;
    // With the note at 500 in a block of 2000, noteSize is 1500 and the window starts at 510 with
    // 1490 bytes. Its start is offset 0 for the child.
    TByteReader note = block.window(position + kNikonSignatureSize, noteSize - kNikonSignatureSize);
    child.LoadFromStream(note);
}

// ---- TMakerNote ----

void TMakerNote::ReadFromStream(TByteReader& stream)
{
    // The note is a TIFF block of its own, so it gets walk limits scaled to its own window and its
    // own byte order, which may differ from that of the EXIF block around it. One directory is
    // read; a link behind it is not followed.
    TByteReader block = stream.rest();
    ResetWalk(block.size());
    BaseOffset = checkedCast<std::int64_t>(block.sourceOffset());
    if (!ReadHeaderFields(block))
        return;
    ReadIFD(block, TagTable);
}

} // namespace nmw
