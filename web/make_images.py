#!/usr/bin/env python3
"""Draws the site's images as small GIF files: the board icons under Icon/,
the file-type icons, the demo menus' title and home images, and the
advertisement banners with their pages under ad/.

Usage: make_images.py OUTPUT_DIR
Only the standard library is used; letters come from a built-in 5x7 font."""

import os
import struct
import sys

# ---------------------------------------------------------------- GIF file

def lzw_encode(pixels, min_code_size):
    """Variable-width LZW as GIF wants it, packed into 255-byte sub-blocks.
    The string table maps (prefix code, next pixel) to a code."""
    clear, end = 1 << min_code_size, (1 << min_code_size) + 1
    out, bit_buffer, bit_count = bytearray(), 0, 0

    def emit(code, width):
        nonlocal bit_buffer, bit_count
        bit_buffer |= code << bit_count
        bit_count += width
        while bit_count >= 8:
            out.append(bit_buffer & 0xFF)
            bit_buffer >>= 8
            bit_count -= 8

    width = min_code_size + 1
    table, next_code = {}, end + 1
    emit(clear, width)
    current = None
    for p in pixels:
        if current is None:
            current = p
            continue
        key = (current << 8) | p
        code = table.get(key)
        if code is not None:
            current = code
            continue
        emit(current, width)
        if next_code < 4096:
            table[key] = next_code
            next_code += 1
            if next_code > (1 << width) and width < 12:
                width += 1
        else:
            emit(clear, width)
            table, next_code, width = {}, end + 1, min_code_size + 1
        current = p
    if current is not None:
        emit(current, width)
    emit(end, width)
    if bit_count:
        out.append(bit_buffer & 0xFF)
    blocks = bytearray()
    for i in range(0, len(out), 255):
        chunk = out[i:i + 255]
        blocks += bytes([len(chunk)]) + chunk
    return bytes(blocks) + b"\x00"


def gif_bytes(image):
    width, height, palette, pixels = image.width, image.height, image.palette, image.pixels
    bits = max(1, (len(palette) - 1).bit_length())
    size = 1 << bits
    colors = palette + [(0, 0, 0)] * (size - len(palette))
    header = b"GIF89a" + struct.pack("<HHBBB", width, height, 0x80 | (bits - 1), 0, 0)
    table = b"".join(bytes(c) for c in colors)
    descriptor = b"," + struct.pack("<HHHHB", 0, 0, width, height, 0)
    min_code = max(2, bits)
    return header + table + descriptor + bytes([min_code]) + lzw_encode(pixels, min_code) + b";"

# ---------------------------------------------------------------- drawing

FONT = {  # 5x7 glyphs, one string of five bits per row
    "A": "01110 10001 10001 11111 10001 10001 10001", "B": "11110 10001 10001 11110 10001 10001 11110",
    "C": "01110 10001 10000 10000 10000 10001 01110", "D": "11110 10001 10001 10001 10001 10001 11110",
    "E": "11111 10000 10000 11110 10000 10000 11111", "F": "11111 10000 10000 11110 10000 10000 10000",
    "G": "01110 10001 10000 10111 10001 10001 01111", "H": "10001 10001 10001 11111 10001 10001 10001",
    "I": "01110 00100 00100 00100 00100 00100 01110", "J": "00111 00010 00010 00010 00010 10010 01100",
    "K": "10001 10010 10100 11000 10100 10010 10001", "L": "10000 10000 10000 10000 10000 10000 11111",
    "M": "10001 11011 10101 10101 10001 10001 10001", "N": "10001 11001 10101 10011 10001 10001 10001",
    "O": "01110 10001 10001 10001 10001 10001 01110", "P": "11110 10001 10001 11110 10000 10000 10000",
    "Q": "01110 10001 10001 10001 10101 10010 01101", "R": "11110 10001 10001 11110 10100 10010 10001",
    "S": "01111 10000 10000 01110 00001 00001 11110", "T": "11111 00100 00100 00100 00100 00100 00100",
    "U": "10001 10001 10001 10001 10001 10001 01110", "V": "10001 10001 10001 10001 10001 01010 00100",
    "W": "10001 10001 10001 10101 10101 10101 01010", "X": "10001 10001 01010 00100 01010 10001 10001",
    "Y": "10001 10001 01010 00100 00100 00100 00100", "Z": "11111 00001 00010 00100 01000 10000 11111",
    "0": "01110 10001 10011 10101 11001 10001 01110", "1": "00100 01100 00100 00100 00100 00100 01110",
    "2": "01110 10001 00001 00010 00100 01000 11111", "3": "11111 00010 00100 00010 00001 10001 01110",
    "4": "00010 00110 01010 10010 11111 00010 00010", "5": "11111 10000 11110 00001 00001 10001 01110",
    "6": "00110 01000 10000 11110 10001 10001 01110", "7": "11111 00001 00010 00100 01000 01000 01000",
    "8": "01110 10001 10001 01110 10001 10001 01110", "9": "01110 10001 10001 01111 00001 00010 01100",
    "-": "00000 00000 00000 11111 00000 00000 00000", ".": "00000 00000 00000 00000 00000 01100 01100",
    ":": "00000 01100 01100 00000 01100 01100 00000", "!": "00100 00100 00100 00100 00100 00000 00100",
    " ": "00000 00000 00000 00000 00000 00000 00000",
}


class Image:
    def __init__(self, width, height, palette, background=0):
        self.width, self.height, self.palette = width, height, palette
        self.pixels = [background] * (width * height)

    def set(self, x, y, color):
        if 0 <= x < self.width and 0 <= y < self.height:
            self.pixels[y * self.width + x] = color

    def rect(self, x0, y0, x1, y1, color, fill=True):
        for y in range(y0, y1 + 1):
            for x in range(x0, x1 + 1):
                if fill or x in (x0, x1) or y in (y0, y1):
                    self.set(x, y, color)

    def text(self, x, y, text, color, scale=1):
        for ch in text.upper():
            rows = FONT[ch].split()
            for row, bits in enumerate(rows):
                for col, bit in enumerate(bits):
                    if bit == "1":
                        self.rect(x + col * scale, y + row * scale,
                                  x + col * scale + scale - 1, y + row * scale + scale - 1, color)
            x += 6 * scale
        return x

    @staticmethod
    def text_width(text, scale=1):
        return len(text) * 6 * scale - scale


def save(root, relative, image):
    path = os.path.join(root, relative)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(gif_bytes(image))

# ---------------------------------------------------------------- the images

WHITE, BLACK = (255, 255, 255), (0, 0, 0)


def button(label, face, mark=None):
    """A 64x20 button with a label; mark draws an arrow or a glass beside it."""
    img = Image(64, 20, [WHITE, face, (40, 40, 90), (255, 255, 255), (150, 150, 180)])
    img.rect(0, 0, 63, 19, 1)
    img.rect(0, 0, 63, 19, 4, fill=False)
    x = (64 - Image.text_width(label) - (8 if mark else 0)) // 2
    if mark == "up":
        for i in range(4):
            img.rect(x + 3 - i, 8 + i, x + 3 + i, 8 + i, 2)
    elif mark == "down":
        for i in range(4):
            img.rect(x + i, 8 + i, x + 6 - i, 8 + i, 2)
    if mark:
        x += 9
    img.text(x, 7, label, 3 if face != WHITE else 2)
    return img


def file_icon(label, band):
    """A 16x16 sheet of paper with a folded corner and a coloured label band."""
    img = Image(16, 16, [WHITE, (90, 90, 90), (250, 250, 250), band, WHITE])
    img.rect(2, 0, 11, 15, 2)
    img.rect(2, 0, 13, 15, 1, fill=False)
    for i in range(3):
        img.rect(11 + i, i, 13, i, 0)
    img.rect(11, 0, 11, 2, 1)
    img.rect(11, 2, 13, 2, 1)
    img.rect(3, 8, 15, 14, 3)
    img.rect(3, 8, 15, 14, 1, fill=False)
    for row, bits in enumerate(MINI[label]):
        for col, bit in enumerate(bits):
            if bit == "1":
                img.set(5 + col, 9 + row, 4)
    return img


MINI = {  # 3x5 letters for the file-type bands
    "PIC": ["111111101", "101010100", "111010100", "100010100", "100111111"],
    "EXE": ["111101111", "100101100", "110010110", "100101100", "111101111"],
    "ZIP": ["111111111", "001010101", "010010111", "100010100", "111111100"],
    "SND": ["111110110", "100101101", "111101101", "001101101", "111101110"],
    "MOV": ["101111101", "111101101", "101101101", "101101101", "101111010"],
    "HWP": ["101101111", "101101101", "111111111", "101111100", "101101100"],
    "HTM": ["101111101", "101010111", "111010101", "101010101", "101010101"],
    "TXT": ["111101111", "010101010", "010010010", "010101010", "010101010"],
}


def small_mark(kind):
    """The 11x11 edit (pencil) and delete (cross) marks of the gallery."""
    img = Image(11, 11, [WHITE, (60, 60, 60), (220, 60, 40), (240, 200, 60)])
    img.rect(0, 0, 10, 10, 1, fill=False)
    for i in range(2, 9):
        if kind == "edit":
            img.set(i, 10 - i, 3)
            img.set(i + 1, 10 - i, 1)
        else:
            img.set(i, i, 2)
            img.set(10 - i, i, 2)
    return img


def banner(width, height, line1, line2, colors):
    back, frame, ink = colors
    img = Image(width, height, [back, frame, ink, WHITE])
    img.rect(0, 0, width - 1, height - 1, 1, fill=False)
    img.rect(2, 2, width - 3, height - 3, 1, fill=False)
    scale = 3 if height >= 60 else 2
    top = (height - 7 * scale - 10) // 2
    img.text((width - Image.text_width(line1, scale)) // 2, top, line1, 2, scale)
    img.text((width - Image.text_width(line2)) // 2, top + 7 * scale + 4, line2, 2)
    return img


BANNER_COLORS = [((255, 247, 214), (214, 150, 40), (120, 70, 0)),
                 ((224, 240, 255), (70, 120, 200), (20, 50, 120)),
                 ((232, 250, 236), (60, 160, 90), (10, 80, 40))]

AD_PAGE = """<html>
<head><title>AD {name}</title></head>
<body bgcolor=white>
<center><p>This is advertisement {name} of the demo site.</p>
<p><a href="../../index.html" target="_top">back to the site</a></p></center>
</body>
</html>
"""


def main(root):
    buttons = {"write": ("WRITE", (60, 110, 190), None), "reply": ("REPLY", (60, 150, 110), None),
               "list": ("LIST", (110, 110, 150), None), "up": ("UP", (150, 150, 190), "up"),
               "down": ("DOWN", (150, 150, 190), "down"), "search": ("FIND", (190, 130, 50), None),
               "back": ("BACK", (110, 110, 150), None), "home": ("HOME", (170, 80, 80), None)}
    for name, (label, face, mark) in buttons.items():
        save(root, f"Icon/{name}.gif", button(label, face, mark))

    types = {"pic": ("PIC", (60, 150, 60)), "exe": ("EXE", (190, 60, 60)),
             "compress": ("ZIP", (150, 110, 40)), "audio": ("SND", (130, 60, 170)),
             "video": ("MOV", (40, 110, 170)), "hwp": ("HWP", (30, 130, 150)),
             "html": ("HTM", (210, 110, 30)), "text": ("TXT", (100, 100, 100))}
    for name, (label, band) in types.items():
        save(root, f"Icon/i_{name}.gif", file_icon(label, band))

    save(root, "Icon/d_edit.gif", small_mark("edit"))
    save(root, "Icon/d_delete.gif", small_mark("delete"))

    titles = {"pds": "FILE ARCHIVE", "free": "FREE BOARD", "photo": "GALLERY", "chat": "CHAT ROOMS"}
    for name, text in titles.items():
        save(root, f"Icon/t_{name}.gif", banner(200, 30, text, "TALVO DEMO", BANNER_COLORS[0]))

    # Banners and their pages: ad codes 0 and 1, page letters a (lists),
    # b (reading) and c (forms), ten of each.
    for code in (0, 1):
        for letter_index, letter in enumerate("abc"):
            for r in range(10):
                name = f"adv{letter}{r:02d}"
                image = banner(468, 60, f"TALVO AD {letter.upper()}{r:02d}", f"AD CODE {code} - DEMO BANNER",
                               BANNER_COLORS[(letter_index + r) % 3])
                save(root, f"ad/adver{code}/{name}.gif", image)
                with open(os.path.join(root, f"ad/adver{code}/{name}.htm"), "w") as f:
                    f.write(AD_PAGE.format(name=f"{code}/{name}"))

    # The chat window's advertisement frame.
    save(root, "ad/adver/adv01.gif", banner(468, 60, "TALVO CHAT", "ADVERTISEMENT FRAME", BANNER_COLORS[2]))
    with open(os.path.join(root, "ad/adver/adv01.htm"), "w") as f:
        f.write("<html>\n<head><title>AD</title></head>\n"
                "<body bgcolor=white leftmargin=0 topmargin=0 marginwidth=0 marginheight=0>\n"
                "<center><img src='adv01.gif' height=60 border=0></center>\n</body>\n</html>\n")


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit("usage: make_images.py OUTPUT_DIR")
    main(sys.argv[1])
