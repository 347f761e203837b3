#!/usr/bin/env python3
# Writes the stored preset and bank that the audio tests embed, from their contents
# spelt out here field by field, with Python's own zlib (not the framework's writer):
#   Preset.aprs  one "aprs" block: preset "Test:Warm", entries "drive" = 01 02 03 and
#                "mix" = 70 bytes of 0xA5
#   Bank.abnk    one "abnk" block: bank "Factory ROM" with presets "Test:A" (no entry)
#                and "Test:B" ("gain" = 09)
# Run from this folder; the tests check the contents, so the bytes must not change.
import struct
import zlib


def i32(v):
    return struct.pack('<i', v)


def string(text):
    raw = text.encode('utf-8')
    return struct.pack('<I', len(raw)) + raw


def data(raw):
    return struct.pack('<I', len(raw)) + raw


def preset(name, entries):
    out = string(name) + i32(len(entries))
    for key, value in entries:
        out += string(key) + data(value)
    return out


def block(fourcc, raw):
    size = struct.pack('<I', len(raw))
    head = fourcc.encode('ascii') + size + struct.pack('<I', zlib.adler32(size, 1))
    return head + zlib.compress(raw, 5)


with open('Preset.aprs', 'wb') as f:
    f.write(block('aprs', preset('Test:Warm', [('drive', b'\x01\x02\x03'), ('mix', b'\xa5' * 70)])))
with open('Bank.abnk', 'wb') as f:
    f.write(block('abnk', string('Factory ROM') + i32(2) + preset('Test:A', []) + preset('Test:B', [('gain', b'\x09')])))
