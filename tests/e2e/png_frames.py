"""Reads the program's PNG frames (palette images, as the PNG writer makes them) into
rows of colour numbers, with the standard library alone."""
import struct
import zlib


def _paeth(a, b, c):
    p = a + b - c
    pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
    if pa <= pb and pa <= pc:
        return a
    return b if pb <= pc else c


class Frame:
    """width, height, palette (list of (r, g, b)) and rows of colour numbers."""

    def __init__(self, path):
        data = open(path, "rb").read()
        assert data[:8] == b"\x89PNG\r\n\x1a\n", path
        pos, idat, self.palette = 8, b"", []
        while pos < len(data):
            length, kind = struct.unpack(">I4s", data[pos:pos + 8])
            body = data[pos + 8:pos + 8 + length]
            pos += 12 + length
            if kind == b"IHDR":
                self.width, self.height, depth, colour_type, _, _, interlace = struct.unpack(">IIBBBBB", body)
                assert colour_type == 3 and interlace == 0, "a palette image, not interlaced"
            elif kind == b"PLTE":
                self.palette = [tuple(body[i:i + 3]) for i in range(0, len(body), 3)]
            elif kind == b"IDAT":
                idat += body
        raw = zlib.decompress(idat)
        stride = (self.width * depth + 7) // 8
        previous = bytearray(stride)
        self.rows = []
        for y in range(self.height):
            line = raw[y * (stride + 1):(y + 1) * (stride + 1)]
            kind, cur = line[0], bytearray(line[1:])
            for i in range(stride):
                a = cur[i - 1] if i > 0 else 0
                b, c = previous[i], previous[i - 1] if i > 0 else 0
                if kind == 1:
                    cur[i] = (cur[i] + a) & 255
                elif kind == 2:
                    cur[i] = (cur[i] + b) & 255
                elif kind == 3:
                    cur[i] = (cur[i] + (a + b) // 2) & 255
                elif kind == 4:
                    cur[i] = (cur[i] + _paeth(a, b, c)) & 255
            previous = cur
            per_byte = 8 // depth
            mask = (1 << depth) - 1
            self.rows.append([(cur[x // per_byte] >> (8 - depth * (x % per_byte + 1))) & mask
                              for x in range(self.width)])

    def at(self, x, y):
        return self.rows[y][x]

    def rgb(self, x, y):
        return self.palette[self.at(x, y)]
