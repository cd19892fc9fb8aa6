#!/usr/bin/env python3
"""Reference vectors for the ECC library tests.

Each code is computed here straight from its bit-level definition (every data bit's address, the
polynomial division bit by bit, the parity packing rule as written), independently of the library's
table-driven implementation; the spare-area codes of the scheme families are in spare_codes.py.
Running the script rewrites every table next to it (EccVectors.inc and the five Vectors*.inc), one
format throughout: {code, input pattern, input bytes, expected output bytes in hex}.

    python3 tests/ecc/make_vectors.py
"""
import os

import spare_codes
import vectorgen
from vectorgen import bch_generator, gf_tables, hexs, pack, par, write_table

# ---------------------------------------------------------------- patterns (mirrored in the tests)

SEED = 0x12345678  # start of the "random" pattern of EccVectors.inc (ecc_test::kPatternSeed)


def pattern(name, n):
    return vectorgen.pattern(name, n, SEED)

def bits_of(data):
    """(i, j) of every set bit: byte i, bit j (0 = least significant)."""
    for i, b in enumerate(data):
        for j in range(8):
            if (b >> j) & 1:
                yield i, j

def parity_over(data, pred):
    p = 0
    for i, j in bits_of(data):
        if pred(i, j):
            p ^= 1
    return p

# ---------------------------------------------------------------- Hamming codes

def eccgen3(data, inverted):
    def a(kind, k, v):
        if kind == "i":
            return parity_over(data, lambda i, j: ((i >> k) & 1) == v)
        return parity_over(data, lambda i, j: ((j >> k) & 1) == v)
    def pair(kind, k):
        return [a(kind, k, 1), a(kind, k, 0)]
    b0 = pack(pair("i", 3) + pair("i", 2) + pair("i", 1) + pair("i", 0))
    b1 = pack(pair("i", 7) + pair("i", 6) + pair("i", 5) + pair("i", 4))
    b2 = pack(pair("j", 2) + pair("j", 1) + pair("j", 0) + pair("i", 8))
    out = bytes([b0, b1, b2])
    return bytes(x ^ 0xFF for x in out) if inverted else out

def make_ecc_512(data):
    def addr(i, j):
        return i // 4, (3 - i % 4) * 8 + j
    def a(kind, k, v):
        if kind == "w":
            return parity_over(data, lambda i, j: ((addr(i, j)[0] >> k) & 1) == v)
        return parity_over(data, lambda i, j: ((addr(i, j)[1] >> k) & 1) == v)
    def pair(kind, k):
        return [a(kind, k, 1), a(kind, k, 0)]
    b0 = pack(pair("w", 1) + pair("w", 0) + pair("q", 4) + pair("q", 3))
    b1 = pack(pair("w", 5) + pair("w", 4) + pair("w", 3) + pair("w", 2))
    b2 = pack(pair("q", 2) + pair("q", 1) + pair("q", 0) + pair("w", 6))
    return bytes([b0, b1, b2])

def stream_split(data):
    odd, even = bytearray(256), bytearray(256)
    for k in range(256):
        v = data[2 * k] + 256 * data[2 * k + 1]
        odd[k] = pack([(v >> b) & 1 for b in (15, 13, 11, 9, 7, 5, 3, 1)])
        even[k] = pack([(v >> b) & 1 for b in (14, 12, 10, 8, 6, 4, 2, 0)])
    return bytes(odd), bytes(even)

def yaffs_entry(b):
    return (par(b) | par(b & 0x55) << 2 | par(b & 0xAA) << 3 | par(b & 0x33) << 4 | par(b & 0xCC) << 5
            | par(b & 0x0F) << 6 | par(b & 0xF0) << 7)

def yaffs(s1, s2):
    def code(s):
        c, l, lc = 0, 0, 0
        for k, b in enumerate(s):
            c ^= yaffs_entry(b)
            if par(b):
                l ^= k
                lc ^= 255 - k
        return c, l, lc
    c1, l1, lc1 = code(s1)
    c2, l2, lc2 = code(s2)
    B = lambda x, n: (x >> n) & 1
    out = bytearray(b"\xff" * 16)
    out[8] = pack([B(lc1, 4), B(lc2, 4), B(lc1, 3), B(lc2, 3), B(lc1, 2), B(lc2, 2), B(lc1, 1), B(lc2, 1)])
    out[9] = pack([B(lc1, 0), B(lc2, 0), B(c1, 6), B(c2, 6), B(c1, 4), B(c2, 4), B(c1, 2), B(c2, 2)])
    out[10] = pack([B(l1, 1), B(l2, 1), B(l1, 0), B(l2, 0), B(c1, 7), B(c2, 7), B(c1, 5), B(c2, 5)])
    out[11] = pack([B(c1, 3), B(c2, 3), B(lc1, 7), B(lc2, 7), B(lc1, 6), B(lc2, 6), B(lc1, 5), B(lc2, 5)])
    out[12] = pack([0, 0, 0, 0, B(l1, 7), B(l2, 7), B(l1, 6), B(l2, 6)])
    out[13] = pack([B(l1, 5), B(l2, 5), B(l1, 4), B(l2, 4), B(l1, 3), B(l2, 3), B(l1, 2), B(l2, 2)])
    return bytes(out)

def eccgen_imi6b(data):
    odd, even = stream_split(data)
    return yaffs(odd, even)

def monahans(data, mode):
    words = []
    for w in range(256):
        if mode == 1:
            words.append(data[2 * w + 1] * 256 + data[2 * w])
        else:
            words.append(data[2 * w] * 256 + data[2 * w + 1])
    def P(code, kind, k, v):
        p = 0
        for w, word in enumerate(words):
            for pos in range(16):
                if not (word >> pos) & 1 or (pos & 1) != code:
                    continue
                bit = (w >> k) & 1 if kind == "w" else (pos >> k) & 1
                if bit == v:
                    p ^= 1
        return p
    O = lambda kind, k, v: P(1, kind, k, v)
    E = lambda kind, k, v: P(0, kind, k, v)
    def oe(kind, k, v):
        return [O(kind, k, v), E(kind, k, v)]
    b0 = pack(oe("w", 0, 0) + oe("p", 3, 0) + oe("p", 2, 0) + oe("p", 1, 0))
    b1 = pack(oe("w", 4, 0) + oe("w", 3, 0) + oe("w", 2, 0) + oe("w", 1, 0))
    b2 = pack(oe("p", 1, 1) + oe("w", 7, 0) + oe("w", 6, 0) + oe("w", 5, 0))
    b3 = pack(oe("w", 1, 1) + oe("w", 0, 1) + oe("p", 3, 1) + oe("p", 2, 1))
    b4 = pack(oe("w", 5, 1) + oe("w", 4, 1) + oe("w", 3, 1) + oe("w", 2, 1))
    b5 = pack([0, 0, 0, 0] + oe("w", 7, 1) + oe("w", 6, 1))
    return bytes([b0, b1, b2, b3, b4, b5])

def mtk_pairs(data):
    def a(kind, k, v):
        if kind == "i":
            return parity_over(data, lambda i, j: ((i >> k) & 1) == v)
        return parity_over(data, lambda i, j: ((j >> k) & 1) == v)
    return a

def get_ecc_val(data):
    a = mtk_pairs(data)
    b0 = pack([a("i", 4, 0), a("i", 3, 0), a("i", 2, 0), a("i", 1, 0), a("i", 0, 0), a("j", 2, 0), a("j", 1, 0), a("j", 0, 0)])
    b1 = pack([0, 0, 0, 0, a("i", 8, 0), a("i", 7, 0), a("i", 6, 0), a("i", 5, 0)])
    b2 = pack([a("i", 4, 1), a("i", 3, 1), a("i", 2, 1), a("i", 1, 1), a("i", 0, 1), a("j", 2, 1), a("j", 1, 1), a("j", 0, 1)])
    b3 = pack([0, 0, 0, 0, a("i", 8, 1), a("i", 7, 1), a("i", 6, 1), a("i", 5, 1)])
    return bytes([b0, b1, b2, b3])

def make_ecc_256_ecc2(data):
    a = mtk_pairs(data)
    n = lambda x: 1 - x
    b0 = pack([0] + [n(a("i", k, 0)) for k in (7, 6, 5, 4, 3, 2, 1)])
    b1 = pack([n(a("i", 0, 0)), n(a("j", 2, 0)), n(a("j", 1, 0)), n(a("j", 0, 0)), 0,
               n(a("i", 7, 1)), n(a("i", 6, 1)), n(a("i", 5, 1))])
    b2 = pack([n(a("i", k, 1)) for k in (4, 3, 2, 1, 0)] + [n(a("j", k, 1)) for k in (2, 1, 0)])
    return bytes([b0, b1, b2])

def make_ecc_8_ecc2(data):
    # Index bits 0-3 of a 16-byte index whose bytes 8-15 are 0x00.
    data16 = bytes(data) + bytes(8)
    a = mtk_pairs(data16)
    n = lambda x: 1 - x
    ALL = parity_over(data16, lambda i, j: True)
    assert n(a("i", 3, 0)) == n(ALL) and n(a("i", 3, 1)) == 1
    b0 = pack([0, n(ALL), n(a("i", 2, 0)), n(a("i", 1, 0)), n(a("i", 0, 0)), n(a("j", 2, 0)), n(a("j", 1, 0)), n(a("j", 0, 0))])
    b1 = pack([0, n(a("i", 3, 1)), n(a("i", 2, 1)), n(a("i", 1, 1)), n(a("i", 0, 1)), n(a("j", 2, 1)), n(a("j", 1, 1)), n(a("j", 0, 1))])
    return bytes([b0, b1])

# ---------------------------------------------------------------- BCH codes

def poly_mod(a, g):
    dg = g.bit_length() - 1
    while a.bit_length() - 1 >= dg:
        a ^= g << (a.bit_length() - 1 - dg)
    return a

def gf_eval(poly, z, m, prim):
    """Evaluates a GF(2) polynomial (int) at alpha^z."""
    n = (1 << m) - 1
    exp, _ = gf_tables(m, prim)
    acc = 0
    k = 0
    p = poly
    while p:
        if p & 1:
            acc ^= exp[(k * z) % n]
        p >>= 1
        k += 1
    return acc

G15 = bch_generator(15, 0x8003, 16)
assert G15.bit_length() - 1 == 240 and G15 & 1  # 240 roots: alpha^1 .. alpha^32 and their conjugates

def cal_boot_rom_ecc(data):
    assert len(data) == 2080
    c = 0
    for i, j in bits_of(data):
        c |= 1 << (16879 - 8 * i - j)
    r = poly_mod(c, G15)
    out = bytearray(30)
    for i in range(30):
        for j in range(8):
            if (r >> (8 * i + 7 - j)) & 1:
                out[i] |= 1 << j
    return bytes(out), c ^ r

G13 = bch_generator(13, 0x201B, 8)
G13_TEXT = "110001001101111100100011101000111000001011100001110010000011000011011110000001110010100010011111101010001"
assert G13 == sum(int(ch) << k for k, ch in enumerate(G13_TEXT))

def imx28(data):
    """Eight message bits per step with the 8th power of the companion matrix, as the controller's
    reference encoder does it."""
    L = len(data)
    nbits = 8 * L
    pos = [0] * nbits
    for i, j in bits_of(data):
        pos[8 * L - 1 - 8 * i - j] = 1
    gk = [(G13 >> k) & 1 for k in range(105)]
    # Companion step: new bb[k] = old bb[k-1] + g_k * old bb[103]; as matrix rows over bit vectors.
    def step(bb):
        top = bb[103]
        return [(bb[k - 1] if k else 0) ^ (gk[k] & top) for k in range(104)]
    # The 8th power, applied column by column.
    cols = []
    for c in range(104):
        v = [0] * 104
        v[c] = 1
        for _ in range(8):
            v = step(v)
        cols.append(v)
    def mat(bb):
        out = [0] * 104
        for c in range(104):
            if bb[c]:
                out = [x ^ y for x, y in zip(out, cols[c])]
        return out
    bb = [0] * 104
    groups = (nbits + 7) // 8
    for gi in range(groups - 1, -1, -1):
        for j in range(8):
            p = 8 * gi + j
            bb[96 + j] ^= pos[p] if p < nbits else 0
        bb = mat(bb)
    out = bytearray(13)
    for k in range(13):
        out[k] = pack([bb[96 - 8 * k + t] for t in range(8)])
    # Cross-check with the polynomial definition.
    mpoly = sum(b << p for p, b in enumerate(pos))
    r = poly_mod(mpoly << 104, G13)
    assert all(((r >> k) & 1) == bb[k] for k in range(104))
    return bytes(out)

def skip_mx51(data):
    assert len(data) == 524
    msg = []
    for g in range(0, 524, 4):
        b0, b1, b2, b3 = data[g:g + 4]
        for b in (b1, b0, b3, b2):
            msg += [1 - ((b >> t) & 1) for t in range(7, -1, -1)]
    M = 0
    for bit in msg:
        M = (M << 1) | bit
    R = poly_mod(M << 104, G13)
    O = [0] * 16 + [1] * 8 + [1 - ((R >> i) & 1) for i in range(104)]
    out = bytearray(16)
    for q in range(4):
        w = sum(O[96 - 32 * q + b] << b for b in range(32))
        out[4 * q] = (w >> 16) & 0xFF
        out[4 * q + 1] = (w >> 24) & 0xFF
        out[4 * q + 2] = w & 0xFF
        out[4 * q + 3] = (w >> 8) & 0xFF
    assert out[14] == 0 and out[15] == 0 and out[12] == 0xFF
    return bytes(out[:14])

def bch_ecc(data):
    M = 0
    for b in data:
        M = (M << 8) | b
    R = poly_mod(M << 104, G13)
    return R.to_bytes(13, "big")

# ---------------------------------------------------------------- examples given with the codes

def one(n, byte, value):
    d = bytearray(n)
    d[byte] = value
    return bytes(d)

assert hexs(eccgen3(bytes(512), False)) == "00 00 00"
assert hexs(eccgen3(b"\xff" * 512, True)) == "FF FF FF"
assert hexs(eccgen3(one(512, 0, 1), False)) == "55 55 55"
assert hexs(eccgen3(one(512, 0, 1), True)) == "AA AA AA"
assert hexs(make_ecc_512(one(512, 0, 0x80))) == "5A 55 A9"
assert hexs(make_ecc_512(one(512, 0, 0x01))) == "5A 55 55"
assert hexs(make_ecc_512(one(512, 511, 0x80))) == "A5 AA AA"
assert stream_split(one(512, 1, 0x80))[0][0] == 0x80 and stream_split(one(512, 0, 0x01))[1][0] == 0x01
assert hexs(eccgen_imi6b(bytes(512))) == "FF " * 8 + "00 " * 6 + "FF FF"
assert hexs(monahans(one(512, 0, 1), 2)) == "45 55 15 04 00 00"
assert hexs(monahans(one(512, 0, 1), 1)) == "55 55 15 00 00 00"
assert hexs(monahans(one(512, 511, 0x80), 1)) == "00 00 80 AA AA 0A"
assert hexs(monahans(one(512, 511, 0x80), 2)) == "20 00 80 A2 AA 0A"
assert hexs(get_ecc_val(one(512, 0, 1))) == "FF 0F 00 00"
assert hexs(make_ecc_256_ecc2(bytes(256))) == "7F F7 FF"
assert hexs(make_ecc_256_ecc2(one(256, 0, 1))) == "00 07 FF"
assert hexs(make_ecc_256_ecc2(one(256, 255, 0x80))) == "7F F0 00"
assert hexs(make_ecc_8_ecc2(bytes(8))) == "7F 7F" and hexs(make_ecc_8_ecc2(b"\xff" * 8)) == "7F 7F"
assert hexs(make_ecc_8_ecc2(one(8, 0, 1))) == "00 7F"
assert hexs(skip_mx51(bytes(524))) == "34 C6 10 DA 92 29 EC 4C 8F FE A0 EC FF 1D"
assert hexs(bch_ecc(one(512, 0, 0x80))) == "98 F9 B9 0D 1B 5A 57 A3 DC C5 17 B6 EF"
assert hexs(bch_ecc(bytes(512))) == "00 " * 12 + "00"

# c(x) + r(x) has alpha^1 .. alpha^32 as roots.
_, cw = cal_boot_rom_ecc(pattern("random", 2080))
assert all(gf_eval(cw, z, 15, 0x8003) == 0 for z in range(1, 33))

# ---------------------------------------------------------------- output

CODES = [
    # name, block size, function
    ("EccGen3", 512, lambda d: eccgen3(d, False)),
    ("EccGen3Inverted", 512, lambda d: eccgen3(d, True)),
    ("make_ecc_512", 512, make_ecc_512),
    ("EccGen_IMI6B", 512, eccgen_imi6b),
    ("Monahans1", 512, lambda d: monahans(d, 1)),
    ("Monahans2", 512, lambda d: monahans(d, 2)),
    ("GetECCVal", 512, get_ecc_val),
    ("make_ecc_256_ECC2", 256, make_ecc_256_ecc2),
    ("make_ecc_8_ECC2", 8, make_ecc_8_ecc2),
    ("CalBootRomEcc", 2080, lambda d: cal_boot_rom_ecc(d)[0]),
    ("iMX28_512", 512, imx28),
    ("iMX28_522", 522, imx28),
    ("iMX28_1010", 1010, imx28),
    ("ECC_Skip_MX51_14BYTE", 524, skip_mx51),
    ("bch_ecc", 512, bch_ecc),
]

HEADER = "// Generated by make_vectors.py from the codes' definitions; do not edit."


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    tables = [("EccVectors.inc", "Codes of the ECC library", CODES, SEED)] + spare_codes.TABLES
    spare_codes.self_check()
    for fname, title, codes, seed in tables:
        header = [HEADER, "// " + title + ": {code, input pattern, input bytes, expected output bytes}."]
        write_table(os.path.join(here, fname), header, codes, seed)
        print("wrote", fname)

if __name__ == "__main__":
    main()
