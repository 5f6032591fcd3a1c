#!/bin/sh
# Writes the fixtures of the PNG, GIF, BMP, ICO, SVG, PSD, JPEG 2000 and TIFF-raw reader tests into
# the folder given as $1: pictures made by ImageMagick (convert) and tagged by exiftool, so the
# readers are checked against files written by other tools. Nothing here is committed as binary.
set -eu
out=$1
mkdir -p "$out"
cd "$out"

et() { exiftool -q -q -overwrite_original "$@"; }

# PNG with EXIF (an eXIf chunk) and XMP (an iTXt chunk); interlaced with an alpha channel.
convert -size 64x40 gradient:red-blue -define png:color-type=2 plain.png
et -EXIF:Artist=Ann -EXIF:DateTimeOriginal="2024:02:03 04:05:06" -XMP-dc:Title="Png title" \
    plain.png
convert -size 33x17 xc:"rgba(10,20,30,0.5)" -interlace PNG alpha.png
convert -size 20x20 xc:gray -depth 16 gray16.png

# GIF: a still 89a, a three-frame animation of 1/10 s each, and an 87a.
convert -size 50x30 xc:green still.gif
convert -delay 10 -size 16x12 xc:red xc:green xc:blue -loop 0 anim.gif
convert -size 40x20 xc:yellow gif87:old.gif

# BMP: a Windows header, an OS/2 (BMP2) header, and a top-down picture.
convert -size 31x17 xc:white win.bmp
convert -size 21x11 xc:white bmp2:os2.bmp
convert -size 9x5 xc:white -define bmp:top-down=true topdown.bmp 2>/dev/null ||
    convert -size 9x5 xc:white topdown.bmp

# An icon with three sizes; a cursor.
convert -size 256x256 xc:purple -define icon:auto-resize=256,48,16 icon.ico
convert -size 32x32 xc:purple cursor.cur

# SVG with pixel and millimetre sizes, title, description and RDF metadata.
cat > drawing.svg <<'SVG'
<?xml version="1.0" encoding="UTF-8"?>
<svg xmlns="http://www.w3.org/2000/svg" xmlns:dc="http://purl.org/dc/elements/1.1/"
     xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#" width="800px" height="210mm">
  <title>Site plan</title>
  <desc>North wing</desc>
  <metadata>
    <rdf:RDF><rdf:Description rdf:about=""><dc:creator>Carla</dc:creator></rdf:Description></rdf:RDF>
  </metadata>
  <rect width="10" height="10"/>
</svg>
SVG
cat > plain.svg <<'SVG'
<svg xmlns="http://www.w3.org/2000/svg" width="120" height="45"><title>Plain</title></svg>
SVG

# PSD with IPTC and XMP resources; a grayscale one.
convert -size 80x60 xc:orange rgb.psd
et -IPTC:Keywords=one -IPTC:Keywords=two -XMP-dc:Title="Psd title" -EXIF:Make=Maker rgb.psd
convert -size 24x16 xc:gray -colorspace Gray gray.psd

# JPEG 2000 (ImageMagick through OpenJPEG).
convert -size 48x36 gradient:black-white image.jp2

# TIFF data under raw extensions: the TIFF reader family reads them all.
convert -size 64x48 gradient:green-yellow -depth 8 -compress none camera.tif
et -Make=NIKON -Model="D750" -DateTimeOriginal="2023:05:17 10:20:30" camera.tif
cp camera.tif camera.nef
cp camera.tif camera.dng
