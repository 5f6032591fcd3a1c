# Writes crashers/exif/slow_overlapping_ifds.bin (see README.md): mode byte 0, then the TIFF block.
import struct
n0 = 254
R = 254 + 254
run_at = 30000
ifd0_at = run_at + R*12 + 16
blk = bytearray(b'MM\x00\x2a' + struct.pack('>I', ifd0_at))
blk += b'A' * (run_at - 2 - len(blk))
blk += struct.pack('>H', 254)
for _ in range(R):
    blk += struct.pack('>HHII', 0x010E, 2, 0xFFFFFFF0, 254)
blk += b'\x00' * (ifd0_at - len(blk))
blk += struct.pack('>H', n0)
for i in range(n0):
    blk += struct.pack('>HHII', 34665, 4, 1, run_at + 12*i - 2)
blk += struct.pack('>I', 0)
import sys
open(sys.argv[1] if len(sys.argv) > 1 else "crashers/exif/slow_overlapping_ifds.bin", "wb").write(b'\x00' + bytes(blk))

