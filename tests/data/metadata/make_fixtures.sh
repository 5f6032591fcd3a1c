#!/bin/sh
# Writes the image fixtures of the metadata reader tests into the folder given as $1: pictures made
# by ImageMagick (convert) and tagged by exiftool, so the readers are checked against files written
# by other tools. Nothing here is committed as binary; the tests run this into a temporary folder.
set -eu
out=$1
mkdir -p "$out"
cd "$out"

et() { exiftool -q -q -overwrite_original "$@"; }

# The camera tags most renaming relies on: dates, camera, exposure and a GPS position.
camera_tags() {
    et -Make="NIKON CORPORATION" -Model="NIKON D750" \
        -DateTimeOriginal="2023:05:17 10:20:30" -SubSecTimeOriginal=25 \
        -CreateDate="2023:05:17 10:20:31" -ModifyDate="2023:06:01 08:00:00" \
        -Orientation#=6 -ExposureTime=1/200 -FNumber=2.8 -ISO=400 -EXIF:Flash#=25 \
        -FocalLength=50 -ExposureProgram#=3 -MeteringMode#=5 -WhiteBalance#=0 -ColorSpace#=1 \
        -ExifImageWidth=640 -ExifImageHeight=480 -ShutterSpeedValue=1/120 -ApertureValue=5.7 \
        -GPSLatitude=50.0504 -GPSLatitudeRef=N -GPSLongitude=8.2345 -GPSLongitudeRef=W \
        -GPSAltitude=112.5 -GPSAltitudeRef#=0 -GPSTimeStamp=14:05:07.5 -GPSDateStamp=2023:05:17 \
        "$@"
}

convert -size 640x480 gradient:navy-orange camera.jpg
convert -size 96x72 gradient:white-black thumb.jpg
camera_tags -ExifByteOrder=II "-ThumbnailImage<=thumb.jpg" camera.jpg

# The same tags in big-endian ("MM") order, exiftool's default.
convert -size 320x200 xc:gray camera_mm.jpg
camera_tags camera_mm.jpg

# Progressive coding, a southern and eastern position.
convert -size 200x100 gradient:red-blue -interlace JPEG progressive.jpg
et -Make=Canon -Model="Canon EOS R5" -DateTimeOriginal="2021:12:24 18:00:00" -Orientation#=3 \
    -GPSLatitude=33.8568 -GPSLatitudeRef=S -GPSLongitude=151.2153 -GPSLongitudeRef=E \
    -ExposureTime=1/250 -FNumber=11 progressive.jpg

# XMP and IPTC beside EXIF.
convert -size 120x80 xc:white tagged.jpg
et -XMP-dc:Title="Harbour at dusk" -XMP-xmp:Rating=3 -XMP-dc:Creator="Anna" \
    -XMP-dc:Creator="Ben" -XMP-dc:Subject=sea -XMP-dc:Subject=boat \
    -XMP-xmp:CreateDate="2022:08:09 07:06:05" -XMP-photoshop:City=Kiel \
    -IPTC:Keywords=alpha -IPTC:Keywords=beta -IPTC:Keywords=gamma -IPTC:City=Kiel \
    -IPTC:ObjectName=Harbour -IPTC:By-line="Anna Berg" -IPTC:DateCreated=2022:08:09 \
    -IPTC:TimeCreated=07:06:05+02:00 -IPTC:Country-PrimaryLocationName=Germany \
    -EXIF:Make=FUJIFILM -EXIF:DateTimeOriginal="2022:08:09 07:06:05" tagged.jpg

# XMP too large for one segment: exiftool moves the long description into extended XMP.
convert -size 32x32 xc:black extended.jpg
long=$(awk 'BEGIN { for (i = 0; i < 9000; i++) printf "word%05d ", i }')
et -XMP-dc:Title="Extended" -XMP-dc:Description="$long" extended.jpg

# An RGB TIFF: BitsPerSample has three SHORT values, which lie at an offset.
convert -size 64x48 gradient:green-yellow -depth 8 -compress none rgb.tif
camera_tags rgb.tif
convert -size 64x48 gradient:green-yellow -depth 8 -compress none -define tiff:endian=msb rgb_mm.tif
camera_tags rgb_mm.tif

rm -f thumb.jpg
