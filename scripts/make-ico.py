#!/usr/bin/env python3
"""Makes a Windows icon file from PNG pictures, one image per picture, each kept as PNG inside
the icon (as Windows Vista and later read them).

    scripts/make-ico.py OUT.ico PICTURE.png...

The pictures must be square, 1 to 256 pixels wide. The file is the icon directory (ICONDIR and one
ICONDIRENTRY per image, little-endian) followed by the pictures' bytes, smallest first.
"""
import struct
import sys

PNG_SIGNATURE = b"\x89PNG\r\n\x1a\n"


def png_size(data, name):
    # The IHDR chunk comes first: length, type, then width and height, big-endian.
    if data[:8] != PNG_SIGNATURE or data[12:16] != b"IHDR":
        sys.exit(f"make-ico: {name} is not a PNG file")
    return struct.unpack(">II", data[16:24])


def main(out, names):
    images = []
    for name in names:
        with open(name, "rb") as f:
            data = f.read()
        width, height = png_size(data, name)
        if width != height or not 1 <= width <= 256:
            sys.exit(f"make-ico: {name} is {width}x{height}; icons are square, up to 256 pixels")
        images.append((width, data))
    images.sort(key=lambda image: image[0])

    header = struct.pack("<HHH", 0, 1, len(images))  # reserved, type 1 (icon), count
    offset = len(header) + 16 * len(images)
    entries = b""
    for width, data in images:
        side = width % 256  # 0 stands for 256
        # width, height, colours in a palette (none), reserved, planes, bits per pixel, size, offset
        entries += struct.pack("<BBBBHHII", side, side, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    with open(out, "wb") as f:
        f.write(header + entries + b"".join(data for _, data in images))


if __name__ == "__main__":
    if len(sys.argv) < 3:
        sys.exit("usage: make-ico.py OUT.ico PICTURE.png...")
    main(sys.argv[1], sys.argv[2:])
