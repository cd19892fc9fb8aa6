"""The spare-area codes of the scheme families for make_vectors.py (the one generator of this
folder's reference tables).

Every code is computed here the slow way, straight from its definition: each data bit's address
and the parities over it, polynomial division one bit or one symbol at a time, packing bit by bit
as the format states. Nothing is shared with the library's table-driven encoders. TABLES lists the
five tables these codes fill, one per family; self_check() holds the formats' worked examples.
"""
from vectorgen import bch_generator, gf_mul, gf_tables, pack_lsb, par

# The start of the "random" pattern of these five tables (ecc_test::kSpareCodeSeed in VectorTable.h).
SEED = 0x9E3779B9


def rev(v, width):
    r = 0
    for k in range(width):
        if (v >> k) & 1:
            r |= 1 << (width - 1 - k)
    return r


def bits_msb(data):
    for b in data:
        for j in range(7, -1, -1):
            yield (b >> j) & 1


def bits_lsb(data):
    for b in data:
        for j in range(8):
            yield (b >> j) & 1


# ---------------------------------------------------------------- address-pair parities


def addr_parity(data, addr, pred):
    """XOR of the data bits whose address (addr(i, j)) satisfies pred."""
    p = 0
    for i, b in enumerate(data):
        for j in range(8):
            if (b >> j) & 1 and pred(addr(i, j)):
                p ^= 1
    return p


def pairs(data, addr=lambda i, j: 8 * i + j):
    """P(n, v): XOR of the data bits whose address bit n equals v."""
    cache = {}

    def P(n, v):
        if (n, v) not in cache:
            cache[(n, v)] = addr_parity(data, addr, lambda a: ((a >> n) & 1) == v)
        return cache[(n, v)]

    return P


def total(data):
    return par(sum(bin(b).count("1") for b in data))


def inv(x):
    return 1 - x


# ---- scheme Hamming codes


def compute_ecc_v1(d):
    c = 0
    for b in d:
        c ^= b
    r = [par(b) for b in d]
    E = par(c & 0x55) | par(c & 0x33) << 1 | par(c & 0x0F) << 2
    O = par(c & 0xAA) | par(c & 0xCC) << 1 | par(c & 0xF0) << 2
    for k in range(9):
        e = o = 0
        for i in range(len(d)):
            if (i >> k) & 1:
                o ^= r[i]
            else:
                e ^= r[i]
        E |= e << (3 + k)
        O |= o << (3 + k)
    return bytes([~(O >> 8) & 0xFF, ~O & 0xFF, ~(E >> 8) & 0xFF, ~E & 0xFF])


def imx_nfc(d, index_bits, word):
    """i.MX NFC code: accumulators start at 1, R(2k)/R(2k+1) over the bytes' parity bits by index
    bit k being 0/1, C0-C5 over the bit numbers of all bytes (masks 0x55, 0xAA, 0x33, 0xCC, 0x0F, 0xF0)."""
    R = [1] * 18
    col = 0
    for a, b in enumerate(d):
        q = par(b)
        col ^= b
        for k in range(index_bits):
            R[2 * k + ((a >> k) & 1)] ^= q
    C = [1 ^ par(col & m) for m in (0x55, 0xAA, 0x33, 0xCC, 0x0F, 0xF0)]
    if word == 24:
        v = 0
        for i in range(16):
            v |= R[2 + i] << i
        for i in range(6):
            v |= C[i] << (16 + i)
        v |= R[0] << 22 | R[1] << 23
        return bytes([v & 0xFF, (v >> 8) & 0xFF, v >> 16])
    v = R[2] | R[3] << 1
    for i in range(6):
        v |= C[i] << (2 + i)
    v |= R[0] << 8 | R[1] << 9
    return bytes([v & 0xFF, v >> 8])


def mphalnand(d):
    P = 0
    X = 0
    for i, b in enumerate(d):
        if par(b):
            P ^= i
        X ^= b
    x = [(X >> k) & 1 for k in range(8)]
    C = (x[0] ^ x[1] ^ x[5] ^ x[6] ^ x[7]) | (x[1] ^ x[3] ^ x[4] ^ x[7]) << 1 \
        | (x[0] ^ x[1] ^ x[2] ^ x[4] ^ x[6]) << 2 | (x[0] ^ x[2] ^ x[3] ^ x[5]) << 3
    v = (P * 16 + C) & 0xFFFF
    return bytes([v & 0xFF, v >> 8])


def gbbm_pia_getecc(d):
    Pa = [par(b) for b in d]
    T = 0
    for p in Pa:
        T ^= p
    E = [0] * 9
    O = [0] * 9
    for k in range(9):
        for a in range(512):
            if (a >> k) & 1:
                O[k] ^= Pa[a]
            else:
                E[k] ^= Pa[a]
    C = 0
    for b in d:
        C ^= b
    c = [(C >> k) & 1 for k in range(8)]
    CP = [c[0] ^ c[2] ^ c[4] ^ c[6], c[1] ^ c[3] ^ c[5] ^ c[7], c[0] ^ c[1] ^ c[4] ^ c[5],
          c[2] ^ c[3] ^ c[6] ^ c[7], c[0] ^ c[1] ^ c[2] ^ c[3], c[4] ^ c[5] ^ c[6] ^ c[7]]
    b0 = pack_lsb([E[0], O[0], E[1], O[1], E[2], O[2], E[3], O[3]]) ^ 0xFF
    b1 = pack_lsb([E[4], O[4], E[5], O[5], E[6], O[6], E[7], O[7]]) ^ 0xFF
    b2 = pack_lsb([E[8], O[8]] + CP) ^ 0xFF
    b3 = 0xF0 if T == 0 else 0xA0
    return bytes([b0, b1, b2, b3])


def adi_xsr_getecc(d, word_size):
    P = pairs(d)
    o = []
    if word_size == 1:
        for j in range(9):
            o += [inv(P(j + 3, 0)), inv(P(j + 3, 1))]
        for n in range(3):
            o += [inv(P(n, 0)), inv(P(n, 1))]
    else:
        for j in range(8):
            o += [inv(P(j + 4, 0)), inv(P(j + 4, 1))]
        for n in range(4):
            o += [inv(P(n, 0)), inv(P(n, 1))]
    ov = pack_lsb(o)
    b0 = (ov >> 4) & 0xFF
    b1 = (ov >> 12) & 0xFF
    b2 = ((ov >> 20) & 0x0F) | ((ov & 0x0F) << 4)
    return bytes([b0, b1, b2])


def table_code(d, rows, addr=lambda i, j: 8 * i + j):
    """rows: per output byte, bits 0..7 as (n, v) with every bit the complement of P(n, v)."""
    P = pairs(d, addr)
    return bytes(pack_lsb([inv(P(n, v)) for (n, v) in row]) for row in rows)


ECC_GENM_8 = [[(3, 1), (3, 0), (4, 1), (4, 0), (5, 0), (5, 1), (6, 0), (6, 1)],
              [(7, 0), (7, 1), (8, 0), (8, 1), (9, 0), (9, 1), (10, 0), (10, 1)],
              [(11, 0), (11, 1), (0, 0), (0, 1), (1, 0), (1, 1), (2, 0), (2, 1)]]
ECC_GENM_16 = [[(4, 1), (4, 0), (5, 0), (5, 1), (6, 0), (6, 1), (7, 0), (7, 1)],
               [(8, 0), (8, 1), (9, 0), (9, 1), (10, 0), (10, 1), (11, 0), (11, 1)],
               [(0, 0), (0, 1), (1, 0), (1, 1), (2, 0), (2, 1), (3, 1), (3, 0)]]


XSR_SECTOR = [[(4, 0), (4, 1), (5, 0), (5, 1), (6, 0), (6, 1), (7, 0), (7, 1)],
              [(8, 0), (8, 1), (9, 0), (9, 1), (10, 0), (10, 1), (11, 0), (11, 1)],
              [(0, 0), (0, 1), (1, 0), (1, 1), (2, 0), (2, 1), (3, 1), (3, 0)]]


def ecc_gens(d, width8):
    P = pairs(d)
    if width8:
        src = [(3, 0), (3, 1), (4, 0), (4, 1), (0, 0), (0, 1), (1, 0), (1, 1), (2, 0), (2, 1)]
    else:
        src = [(4, 0), (4, 1), (0, 0), (0, 1), (1, 0), (1, 1), (2, 0), (2, 1), (3, 0), (3, 1)]
    v = pack_lsb([inv(P(n, b)) for (n, b) in src]) | 0xFC00
    return bytes([v & 0xFF, v >> 8])


def compute256(d):
    LP = LPN = 0
    c = 0
    for i, b in enumerate(d):
        if par(b):
            LP ^= i
            LPN ^= 255 - i
        c ^= b
    CP = CPN = 0
    for k in range(8):
        if (c >> k) & 1:
            CP ^= k
            CPN ^= 7 - k
    B = lambda x, n: (x >> n) & 1

    def msb(bits):
        v = 0
        for b in bits:
            v = (v << 1) | b
        return v

    c0 = msb([B(LP, 7), B(LPN, 7), B(LP, 6), B(LPN, 6), B(LP, 5), B(LPN, 5), B(LP, 4), B(LPN, 4)]) ^ 0xFF
    c1 = msb([B(LP, 3), B(LPN, 3), B(LP, 2), B(LPN, 2), B(LP, 1), B(LPN, 1), B(LP, 0), B(LPN, 0)]) ^ 0xFF
    c2 = msb([B(CP, 2), B(CPN, 2), B(CP, 1), B(CPN, 1), B(CP, 0), B(CPN, 0), 0, 0]) ^ 0xFF
    return bytes([c0, c1, c2])


def monahans_2_3(d):
    out = b""
    for h in range(2):
        half = bytearray(d[256 * h:256 * h + 256])
        for k in range(0, 256, 2):
            half[k], half[k + 1] = half[k + 1], half[k]
        out += compute256(bytes(half))
    return out


def ecc_cp_entry(v):
    return (par(v & 0x55) | par(v & 0xAA) << 1 | par(v & 0x33) << 2 | par(v & 0xCC) << 3
            | par(v & 0x0F) << 4 | par(v & 0xF0) << 5 | par(v) << 6)


def dcl_ecc_generate(d):
    col = 0xFF
    P = Q = 0xFFFFFFFF
    for i, v in enumerate(d):
        t = ecc_cp_entry(v)
        col ^= t
        if (t >> 6) & 1:
            P ^= i
            Q ^= (~i) & 0xFFFFFFFF
    r = col & 0x3F
    for k in range(13):
        r |= ((Q >> k) & 1) << (6 + 2 * k)
        r |= ((P >> k) & 1) << (7 + 2 * k)
    return r & 0xFFFFFFFF


def u32le(v):
    return bytes([v & 0xFF, (v >> 8) & 0xFF, (v >> 16) & 0xFF, (v >> 24) & 0xFF])


def dcl_bytes(d):
    r = dcl_ecc_generate(d)
    return bytes([(r >> 14) & 0xFF, (r >> 6) & 0xFF, (((r & 0x3F) << 2) | 3) & 0xFF])


def nand_calc_sw_ecc(d):
    r = 0
    for i, v in enumerate(d):
        r ^= par(v & 0xAA) | par(v & 0xCC) << 1 | par(v & 0xF0) << 2
        r ^= par(v & 0x55) << 12 | par(v & 0x33) << 13 | par(v & 0x0F) << 14
        if par(v):
            for k in range(9):
                if (i >> k) & 1:
                    r ^= 1 << (3 + k)
                else:
                    r ^= 1 << (15 if k == 0 else 15 + k)
    return r


def wsp_chunk(d):
    E1 = E0 = 0
    for p in range(11):
        e1 = e0 = 0
        for n in range(2048):
            bit = (d[n // 8] >> (n % 8)) & 1
            if (n >> p) & 1:
                e1 ^= bit
            else:
                e0 ^= bit
        E1 |= e1 << p
        E0 |= e0 << p
    return bytes([E1 & 0xFF, E1 >> 8, E0 & 0xFF, E0 >> 8])


def hamming_3byte(d, mode):
    addr = (lambda i, j: 8 * i + j) if mode == 1 else (lambda i, j: 8 * (i ^ 1) + j)
    P = pairs(d, addr)
    c0 = pack_lsb([P(n, 0) for n in range(8)])
    c1 = pack_lsb([P(n, 1) for n in range(8)])
    c2 = pack_lsb([P(n, 0) for n in range(8, 12)] + [P(n, 1) for n in range(8, 12)])
    return bytes([c0, c1, c2])


def crc16_8408(data, crc=0xFFFF):
    for b in data:
        crc ^= b
        for _ in range(8):
            crc = (crc >> 1) ^ 0x8408 if crc & 1 else crc >> 1
    return crc


def lexmark_spare(S):
    T = bytes(S[i ^ 3] for i in range(512))
    P = pairs(T)
    e = 0
    for n in range(12):
        e |= P(n, 1) << n
        e |= P(n, 0) << (16 + n)
    c = crc16_8408(T) & 0xFF
    return bytes([0x00, c, c, c]) + u32le(e) * 3


def smartmedia_inverted(d):
    P = pairs(d)

    def msb_pairs(ns):
        v = 0
        for n in ns:
            v = (v << 2) | (P(n, 1) << 1) | P(n, 0)
        return v ^ 0xFF

    # b3 b2 b1 b0 = A6..A3; b7..b4 = A10..A7; c2 c1 c0 b8 = A2 A1 A0 A11
    return bytes([msb_pairs([6, 5, 4, 3]), msb_pairs([10, 9, 8, 7]), msb_pairs([2, 1, 0, 11])])


def hiffs_make_ecc(d, word_size):
    P = pairs(d)
    b = lambda k: 3 + k
    c = lambda k: k
    if word_size == 1:
        order = [b(5), b(4), b(3), b(2), c(0), b(8), b(7), b(6), b(1), b(0), c(2), c(1)]
    else:
        order = [b(6), b(5), b(4), b(3), c(1), c(0), b(8), b(7), b(2), b(1), b(0), c(2)]
    out = []
    for k in range(3):
        v = 0
        for n in order[4 * k:4 * k + 4]:
            v = (v << 2) | (P(n, 1) << 1) | P(n, 0)
        out.append(v ^ 0xFF)
    return bytes(out)


def voicemate_ecc(d):
    """0x00, C, H, L: line parities of the byte index bits (2-6 only over more than four bytes) and
    the column parities of the XOR of all bytes, nothing complemented."""
    n = len(d)

    def lp(k, v):
        return sum(bin(b).count("1") for i, b in enumerate(d) if ((i >> k) & 1) == v) & 1

    ks = range(7) if n > 4 else range(2)
    line = 0
    for k in ks:
        line |= lp(k, 0) << (2 * k) | lp(k, 1) << (2 * k + 1)
    x = 0
    for b in d:
        x ^= b
    xb = [(x >> i) & 1 for i in range(8)]
    c = ((xb[0] ^ xb[2] ^ xb[4] ^ xb[6]) | (xb[1] ^ xb[3] ^ xb[5] ^ xb[7]) << 1 |
         (xb[0] ^ xb[1] ^ xb[4] ^ xb[5]) << 2 | (xb[2] ^ xb[3] ^ xb[6] ^ xb[7]) << 3 |
         (xb[0] ^ xb[1] ^ xb[2] ^ xb[3]) << 4 | (xb[4] ^ xb[5] ^ xb[6] ^ xb[7]) << 5)
    return bytes([0, c, line >> 8, line & 0xFF])


def ecc_spare_gen(tag):
    W = tag[0] | tag[1] << 8 | tag[2] << 16 | tag[3] << 24
    X = (W & 0xFFFF) ^ (W >> 16)
    b0 = ~(par(X & 0x993C) << 5 | par(X & 0x3E8A) << 4 | par(X & 0xEE60) << 3 | par(X & 0xE1D1) << 2
           | par(X & 0x13C7) << 1 | par(X & 0x443F)) & 0xFF
    c2 = par(W & 0xFFFF)
    c1 = par(W >> 16)
    s = c1 ^ c2
    b1 = ~(c2 << 5 | c1 << 4 | s << 1 | s) & 0xFF
    zeros = sum(8 - bin(x).count("1") for x in tag[:6]) & 0xFF
    return bytes([b0, b1, zeros])


def fcb_parity(v):
    d = [(v >> k) & 1 for k in range(8)]
    return (d[6] ^ d[5] ^ d[3] ^ d[2]) | (d[7] ^ d[5] ^ d[4] ^ d[2] ^ d[1]) << 1 \
        | (d[7] ^ d[6] ^ d[5] ^ d[1] ^ d[0]) << 2 | (d[7] ^ d[4] ^ d[3] ^ d[0]) << 3 \
        | (d[6] ^ d[4] ^ d[3] ^ d[2] ^ d[1] ^ d[0]) << 4


# ---------------------------------------------------------------- binary BCH


def remainder(bits, g):
    """R(x) = M(x) x^r mod g(x), one message bit at a time (first bit = highest); int, bit k = R_k."""
    r = g.bit_length() - 1
    reg = 0
    for b in bits:
        fb = ((reg >> (r - 1)) & 1) ^ b
        reg = (reg << 1) & ((1 << r) - 1)
        if fb:
            reg ^= g & ((1 << r) - 1)
    return reg


def bits_to_bytes_msb(bits):
    bits = list(bits)
    out = bytearray((len(bits) + 7) // 8)
    for k, b in enumerate(bits):
        if b:
            out[k // 8] |= 0x80 >> (k % 8)
    return bytes(out)


def high_first(rem, r):
    """R_{r-1}, ..., R_0."""
    return [(rem >> k) & 1 for k in range(r - 1, -1, -1)]


G13 = 0x201B
G4_13 = 0x14523043AB86AB
G14_POLY = 0x5803
G4_14 = 0x1B98B3A06375B75


def bch_mbbs(d):
    g = bch_generator(13, 0x2E91, 4)
    rem = remainder(bits_msb(d), g)
    return bits_to_bytes_msb(high_first(rem, 52) + [0] * 12)


def bch_imx51_8byte(d):
    g = int("11010101011000011101010111000010000011000100101000101"[::-1], 2)
    sw = bytearray(d)
    for k in range(0, 520, 2):
        sw[k], sw[k + 1] = d[k + 1], d[k]
    rem = remainder((1 - b for b in bits_msb(sw)), g)
    O = [1] * 12 + [1 - ((rem >> i) & 1) for i in range(52)]
    fb = lambda s: pack_lsb(O[s:s + 8])
    return bytes([fb(48), fb(56), fb(32), fb(40), fb(16), fb(24), fb(0), fb(8)])


def icera_parity(frag):
    S = 0
    Pc = (0x00097479 << 32) | 0x8D860000
    for d in bits_lsb(frag):
        t = (S & 1) ^ d
        S >>= 1
        if t:
            S ^= Pc
    return u32le(S & 0xFFFFFFFF) + u32le(S >> 32)


def icera_page(page, main_bytes):
    page = bytearray(page)
    F = len(page) // 528
    for f in range(F):
        ln = 520 if f == F - 1 else 528
        field = icera_parity(bytes(page[528 * f:528 * f + ln]))
        pos = main_bytes + 8 + 16 * f
        page[pos:pos + 8] = field
    return bytes(page)


def bch_l5000(d):
    rem = remainder(bits_msb(d), G4_13)
    return bits_to_bytes_msb(high_first(rem, 52) + [0] * 4)


def bch_bcm(d):
    rem = remainder(list(bits_msb(d)) + [0] * 4, G4_13)
    return bits_to_bytes_msb([0] * 4 + high_first(rem, 52))


def bch_bcm_t(d, t, zero_bits):
    """Message bytes, zero_bits zero bits, remainder: zero bits then R, most significant first."""
    g = bch_generator(13, G13, t)
    r = 13 * t
    rem = remainder(list(bits_msb(d)) + [0] * zero_bits, g)
    return bits_to_bytes_msb([0] * zero_bits + high_first(rem, r))


def bch_gf14(d):
    rem = remainder(bits_msb(d), G4_14)
    return bits_to_bytes_msb(high_first(rem, 56))


def mtk_v31(sector):
    s = bytearray(sector)
    rem = remainder(bits_lsb(s[:520]), G4_13)
    stream = high_first(rem, 52)
    for k, b in enumerate(stream):
        byte, bit = 520 + k // 8, k % 8
        s[byte] = (s[byte] & ~(1 << bit)) | (b << bit)
    return bytes(s[512:528])


def pocketmory(d):
    g = 0x3CF650C4FC8BFD
    rem = remainder(bits_msb(d), g)
    return bits_to_bytes_msb(high_first(rem, 53) + [0] * 3)


def bch_512(d):
    g = bch_generator(13, G13, 8)
    rem = remainder(bits_msb(d), g)
    return bits_to_bytes_msb(high_first(rem, 104))


def imx28(msg):
    g = bch_generator(13, G13, 8)
    rem = remainder(bits_lsb(msg), g)
    stream = high_first(rem, 104)
    return bytes(pack_lsb(stream[8 * k:8 * k + 8]) for k in range(13))


# ---------------------------------------------------------------- Reed-Solomon


def nfc_rs(d):
    exp, log = gf_tables(9, 0x211)
    dec2gf = [exp[i] for i in range(511)] + [1]
    gf2dec = [0] + [log[x] if log[x] else 511 for x in range(1, 512)]
    G = [36, 427, 227, 130, 112, 121, 209, 400]
    stream = [1 - b for b in bits_lsb(d)]
    syms = []
    for m in range(462):
        s = 0
        for b in range(9):
            k = 9 * m + b
            if k < len(stream) and stream[k]:
                s |= 1 << b
        syms.append(s)
    b = [0] * 8
    for s in syms:
        f = gf2dec[s ^ b[7]]
        if f == 0:
            b = [0] + b[:7]
        else:
            nb = [0] * 8
            for j in range(7, 0, -1):
                nb[j] = b[j - 1] ^ dec2gf[(f + G[j]) % 511]
            nb[0] = dec2gf[(f + G[0]) % 511]
            b = nb
    st = []
    for j in range(7, -1, -1):
        st += [(b[j] >> t) & 1 for t in range(9)]
    return bytes((pack_lsb(st[8 * k:8 * k + 8]) ^ 0xFF) for k in range(9))


def rs_generator(m, poly, roots):
    g = [1]
    exp, _ = gf_tables(m, poly)
    for i in roots:
        a = exp[i % ((1 << m) - 1)]
        ng = [0] * (len(g) + 1)
        for k, c in enumerate(g):
            ng[k + 1] ^= c
            ng[k] ^= gf_mul(c, a, m, poly)
        g = ng
    return g


def rs_remainder(symbols, g, m, poly):
    """Long division of sum(symbols[i] x^(len-1-i)) x^r by the monic g; list P[k] of x^k."""
    r = len(g) - 1
    msg = list(symbols) + [0] * r
    for i in range(len(symbols)):
        c = msg[i]
        if c:
            for k in range(r + 1):
                msg[i + k] ^= gf_mul(c, g[r - k], m, poly)
    tail = msg[len(symbols):]
    return [tail[r - 1 - k] for k in range(r)]


def rs_mixed(d):
    g = rs_generator(10, 0x409, range(1, 9))
    P = rs_remainder(d, g, 10, 0x409)
    v = 0
    for k in range(8):
        v |= P[k] << (10 * k)
    return bytes((v >> (8 * k)) & 0xFF for k in range(10))


def rs_lge14(sector528):
    data = sector528[:518]
    syms = []
    for w in range(259):
        syms += [data[2 * w + 1], data[2 * w]]
    g = rs_generator(10, 0x409, range(1, 9))
    P = rs_remainder(syms, g, 10, 0x409)
    bits = []
    for j in range(7, -1, -1):
        bits += [(P[j] >> k) & 1 for k in range(9, -1, -1)]
    out = bytearray()
    for w in range(5):
        word = 0
        for b in bits[16 * w:16 * w + 16]:
            word = (word << 1) | b
        out += bytes([word & 0xFF, word >> 8])
    return bytes(out)


def pantech(sector528):
    coded = bytearray()
    for g4 in range(0, 520, 4):
        coded += bytes(reversed(sector528[g4:g4 + 4]))
    syms = [rev(v, 8) << 2 for v in coded]
    g = rs_generator(10, 0x409, range(0, 6))
    P = rs_remainder(syms, g, 10, 0x409)
    v = 0
    for k in range(6):
        v |= rev(P[k], 10) << (10 * k)
    return bytes(coded) + bytes((v >> (8 * (7 - k))) & 0xFF for k in range(8))


# ---------------------------------------------------------------- CRC and checksums


def crc32_raw(data, crc=0xFFFFFFFF):
    for b in data:
        crc ^= b
        for _ in range(8):
            crc = (crc >> 1) ^ 0xEDB88320 if crc & 1 else crc >> 1
    return crc


def checksum_i4(d):
    s = 0
    for k in range(len(d) // 4):
        b0, b1, b2 = d[4 * k], d[4 * k + 1], d[4 * k + 2]
        s = (s + b1 * 65536 + b0 * 256 + b2) & 0xFFFFFFFF
    while s > 0xFFFF:
        s = (s & 0xFFFF) | (s >> 16)
    return u32le(~s & 0xFFFFFFFF)


def checksum32_imx28(d):
    return u32le(~sum(d) & 0xFFFFFFFF)


def sum32le(d):
    s = 0
    for k in range(len(d) // 4):
        s += d[4 * k] | d[4 * k + 1] << 8 | d[4 * k + 2] << 16 | d[4 * k + 3] << 24
    return u32le(s & 0xFFFFFFFF)


def sum16le(d):
    s = 0
    for k in range(len(d) // 2):
        s += d[2 * k] | d[2 * k + 1] << 8
    s &= 0xFFFF
    return bytes([s & 0xFF, s >> 8])


# ---------------------------------------------------------------- tables

HAMMING = [
    ("mpf_mecc::ComputeECC_V1", 512, compute_ecc_v1),
    ("imx_nfc::make_ecc_512byte", 512, lambda d: imx_nfc(d, 9, 24)),
    ("imx_nfc::make_ecc_3byte", 3, lambda d: imx_nfc(d, 2, 10)),
    ("icera::mphalnand_ECCCalculate", 528, mphalnand),
    ("gbbm_pia::GetECC", 512, gbbm_pia_getecc),
    ("adi_xsr::GetECC/1", 512, lambda d: adi_xsr_getecc(d, 1)),
    ("adi_xsr::GetECC/2", 512, lambda d: adi_xsr_getecc(d, 2)),
    ("ECC_GenM/8", 512, lambda d: table_code(d, ECC_GENM_8)),
    ("ECC_GenM/16", 512, lambda d: table_code(d, ECC_GENM_16)),
    ("gbbm2_xsr::SectorCode", 512, lambda d: table_code(d, XSR_SECTOR)),
    ("ECC_GenS/8", 3, lambda d: ecc_gens(d, True)),
    ("ECC_GenS/16", 3, lambda d: ecc_gens(d, False)),
    ("Compute256", 256, compute256),
    ("ECC_Monahans_2_3BByte", 512, monahans_2_3),
    ("datalight::DclEccGenerate", 512, lambda d: u32le(dcl_ecc_generate(d))),
    ("datalight::DclEccGenerate/100", 100, lambda d: u32le(dcl_ecc_generate(d))),
    ("datalight::SectorEccBytes", 512, dcl_bytes),
    ("NANDCalcSwEcc", 512, lambda d: u32le(nand_calc_sw_ecc(d))),
    ("wsp::ChunkParity", 256, wsp_chunk),
    ("motorola::ECC_Hamming_3BYTE/1", 512, lambda d: hamming_3byte(d, 1)),
    ("motorola::ECC_Hamming_3BYTE/2", 512, lambda d: hamming_3byte(d, 2)),
    ("lexmark_rba::SectorSpare", 512, lexmark_spare),
    ("hyundai::Calculate_ECC", 512, smartmedia_inverted),
    ("adi_hiffs::MakeECC/1", 512, lambda d: hiffs_make_ecc(d, 1)),
    ("adi_hiffs::MakeECC/2", 512, lambda d: hiffs_make_ecc(d, 2)),
    ("adi_hiffs::ECC_SpareGen", 6, ecc_spare_gen),
    ("imx28_bbt::FcbParity", 256, lambda d: bytes(fcb_parity(v) for v in d)),
    ("voicemate2::tools_calculate_ecc/128", 128, voicemate_ecc),
    ("voicemate2::tools_calculate_ecc/4", 4, voicemate_ecc),
]

BCH = [
    ("mbbs_bch4::BCH_4bits_m13", 512, bch_mbbs),
    ("imx51_2k::ECC_Skip_iMX51_8BYTE", 520, bch_imx51_8byte),
    ("icera::CalculateParity/528", 528, icera_parity),
    ("icera::CalculateParity/520", 520, icera_parity),
    ("icera::Calculate4bitECC", 2112, lambda p: icera_page(p, 2048)[2048:]),
    ("l5000::CalculateECC", 512, bch_l5000),
    ("l5000::CalculateECC/29", 29, bch_l5000),
    ("bcm_rsv::CalculateECC", 521, bch_bcm),
    ("bcm_rsv::CalculateECC/t8", 512, lambda d: bch_bcm_t(d, 8, 0)),
    ("bcm_rsv::CalculateECC/t12", 512, lambda d: bch_bcm_t(d, 12, 4)),
    ("rba_lge25::nand_calculate_ecc_BRCM_bch", 521, bch_gf14),
    ("mtk_v310::make_ecc_512_4bit_v31", 528, mtk_v31),
    ("pocketmory::enc_reg", 512, pocketmory),
    ("bch_compute_checks", 512, bch_512),
    ("imx28_bbt::BCH_8bits_m13/0", 522, imx28),
    ("imx28_bbt::BCH_8bits_m13/1", 512, imx28),
]

RS = [
    ("calc_ecc", 519, nfc_rs),
    ("mixed_mpf::SectorParity", 512, rs_mixed),
    ("rba_lge14::Calculate_ECC", 528, rs_lge14),
    ("pantech::shm_gen_ecc520", 528, pantech),
]

CRC = [
    ("ecc::Crc32", 512, lambda d: u32le(crc32_raw(d) ^ 0xFFFFFFFF)),
    ("humax_ubi::crc32", 60, lambda d: u32le(crc32_raw(d))),
    ("ecc::Crc16Reflected8408", 512, lambda d: bytes([crc16_8408(d) & 0xFF, crc16_8408(d) >> 8])),
]

CHECKSUM = [
    ("icera::CalculateChecksumI4", 56, checksum_i4),
    ("imx28_bbt::ComputeCheckSum_IMX28", 508, checksum32_imx28),
    ("td_hiffs::MapSectorChecksum", 512, lambda d: sum32le(d[:508])),
    ("mtk::FotaTableChecksum", 272, lambda d: sum32le(d[:268])),
    ("mtk::SpareChecksum", 64, lambda d: sum16le(d[:62])),
]


TABLES = [
    # file, title, codes, seed of the "random" pattern
    ("VectorsHamming.inc", "Hamming line/column parity codes", HAMMING, SEED),
    ("VectorsBch.inc", "Binary BCH codes", BCH, SEED),
    ("VectorsRs.inc", "Reed-Solomon codes", RS, SEED),
    ("VectorsCrc.inc", "CRCs", CRC, SEED),
    ("VectorsChecksum.inc", "Word- and byte-sum checksums", CHECKSUM, SEED),
]


def self_check():
    """The worked examples of the formats, checked against the slow forms above."""
    h = lambda s: bytes.fromhex(s)
    ff = lambda n: b"\xff" * n
    z = lambda n: bytes(n)
    # Reed-Solomon over GF(2^9)
    assert nfc_rs(ff(519)) == ff(9)
    assert nfc_rs(ff(512) + b"Bbt0\x01\xff\xff") == h("C87CA1ACF5D962B7EB")
    assert nfc_rs(ff(512) + b"1tbB\x01\xff\xff") == h("C82B8BC6309AEB9B35")
    s = bytearray(ff(512) + b"Bbt0\x01\xff\xff")
    s[1] = 0xF3
    assert nfc_rs(bytes(s)) == h("C3E2DF9D1065D1FDFB")
    assert nfc_rs(z(519)) == h("0FBDB078C04041B528")
    # GF(2^10)
    assert rs_generator(10, 0x409, range(1, 9)) == [0x344, 0x24B, 0x03A, 0x3A0, 0x297, 0x143, 0x033, 0x1FE, 1]
    assert rs_mixed(ff(512)) == h("3F2756F529D861D99D14")
    assert rs_lge14(z(512) + ff(6) + z(10))[:10] == h("835D1BFBF9E3C50AD1CA")
    assert rs_lge14(ff(512) + ff(6) + z(10))[:10] == h("5605C9713F71036B1D14")
    assert pantech(z(528))[520:] == z(8)
    assert pantech(ff(528))[520:] == h("0ADDC5F46141F2CB")
    # BCH
    assert bch_mbbs(ff(512)) == h("E6ABA8AE6F989000")
    assert bch_mbbs(z(511) + b"\x01") == h("381A10BDA2D8F000")
    assert bch_generator(13, G13, 4) == G4_13
    assert bch_imx51_8byte(ff(520)) == ff(8)
    assert bch_imx51_8byte(z(520)) == h("FB9B27E6891EFFCF")
    assert bch_imx51_8byte(b"\x01" + z(519)) == h("333D5F811695FF7F")
    assert bch_generator(13, 0x25AF, 4) == 0x1000061B19E2E9
    assert icera_parity(ff(528)) == h("F81F489EF8770C00")
    assert icera_parity(b"\x01" + z(527)) == h("0820D4B9FA700600")
    assert bch_l5000(ff(512)) == h("D7EC33C6695380")
    assert bch_l5000(ff(29)) == h("1342A488A101D0")
    assert bch_bcm(z(512) + ff(9)) == h("092F23D917CEF6")
    assert bch_bcm(ff(521)) == h("0EABB022D0283A")
    assert bch_generator(14, G14_POLY, 4) == G4_14
    assert bch_gf14(ff(521)) == h("5A5CA90D3F49C0")
    assert bch_gf14(z(512) + ff(9)) == h("EE94234BA37819")
    assert mtk_v31(ff(528))[8:] == h("2620981B876EFCFF")
    assert mtk_v31(z(512) + ff(16))[8:] == h("95EF01AAF6D3F8FF")
    assert pocketmory(ff(512)) == h("D7EC33C6695380")
    assert bch_512(ff(512)) == h("10AED1F6126C653D68861ADB4A")
    assert bch_512(z(511) + b"\x01") == h("15F914E07B0C138741C5C4FB23")
    assert imx28(b"\x01" + z(511)) == h("199F9DB0D85AEAC53BA3E86DF7")
    assert imx28(b"\x80" + z(511)) == h("8192C2312779A3EBCB6BB33FCB")
    # Hamming
    assert compute_ecc_v1(ff(512)) == ff(4)
    assert compute_ecc_v1(b"\xfe" + ff(511)) == h("FFFFF000")
    assert compute_ecc_v1(ff(511) + b"\x3f") == h("FFFEFFFE")
    assert mphalnand(b"\x01" + z(527)) == h("0D00")
    assert mphalnand(z(5) + b"\x80" + z(522)) == h("5300")
    assert mphalnand(ff(528)) == h("0000")
    assert gbbm_pia_getecc(ff(512)) == h("FFFFFFF0") and gbbm_pia_getecc(z(512)) == h("FFFFFFF0")
    assert gbbm_pia_getecc(b"\x01" + z(511)) == h("AAAAAAA0")
    for ws in (1, 2):
        assert adi_xsr_getecc(z(512), ws) == ff(3) and adi_xsr_getecc(ff(512), ws) == ff(3)
        assert adi_xsr_getecc(b"\x01" + z(511), ws) == h("AAAAAA")
    for rows in (ECC_GENM_8, ECC_GENM_16):
        assert table_code(z(512), rows) == ff(3) and table_code(ff(512), rows) == ff(3)
    assert table_code(b"\x01" + z(511), ECC_GENM_8) == h("A5AAAA")
    assert table_code(b"\x01" + z(511), ECC_GENM_16) == h("A9AA6A")
    assert monahans_2_3(z(512)) == ff(6)
    assert monahans_2_3(z(1) + b"\x01" + z(510)) == h("AAAAABFFFFFF")
    assert monahans_2_3(z(256) + b"\x80" + z(255)) == h("FFFFFFAAA957")
    assert nand_calc_sw_ecc(z(512)) == 0 and nand_calc_sw_ecc(ff(512)) == 0
    assert nand_calc_sw_ecc(b"\x01" + z(511)) == 0xFFF000
    assert nand_calc_sw_ecc(z(511) + b"\x80") == 0x000FFF
    assert wsp_chunk(b"\x01" + z(255)) == h("0000FF07")
    assert wsp_chunk(z(255) + b"\x80") == h("FF070000")
    assert wsp_chunk(z(256)) == z(4) and wsp_chunk(ff(256)) == z(4)
    assert hamming_3byte(z(512), 1) == z(3) and hamming_3byte(ff(512), 1) == z(3)
    assert hamming_3byte(b"\x01" + z(511), 1) == h("FF000F")
    assert hamming_3byte(z(511) + b"\x80", 1) == h("00FFF0")
    assert lexmark_spare(z(512))[:4] == h("00686868") and lexmark_spare(z(512))[4:] == z(12)
    assert lexmark_spare(ff(512))[:4] == h("00969696") and lexmark_spare(ff(512))[4:] == z(12)
    assert smartmedia_inverted(z(512)) == ff(3) and smartmedia_inverted(ff(512)) == ff(3)
    assert smartmedia_inverted(b"\x01" + z(511)) == h("AAAAAA")
    for ws in (1, 2):
        assert hiffs_make_ecc(z(512), ws) == ff(3) and hiffs_make_ecc(ff(512), ws) == ff(3)
        assert hiffs_make_ecc(b"\x01" + z(511), ws) == h("AAAAAA")
        assert hiffs_make_ecc(z(511) + b"\x80", ws) == h("555555")
    assert ecc_spare_gen(ff(6)) == h("FFFF00")
    assert ecc_spare_gen(z(6)) == h("FFFF30")
    assert ecc_spare_gen(h("010000000000")) == h("F8DC2F")
    assert [fcb_parity(v) for v in (0x00, 0x01, 0x80, 0xFF)] == [0x00, 0x1C, 0x0E, 0x06]
    assert voicemate_ecc(h("00860000")) == h("00250006")
    assert voicemate_ecc(b"abc") == h("000F0003")
    # CRC and checksums
    assert crc32_raw(b"123456789") ^ 0xFFFFFFFF == 0xCBF43926
    assert crc16_8408(z(512)) & 0xFF == 0x68 and crc16_8408(ff(512)) & 0xFF == 0x96
    assert checksum_i4(h("01020304")) == h("FCFEFFFF")
    assert checksum32_imx28(z(508)) == ff(4)
    assert checksum32_imx28(ff(508)) == h("FB05FEFF")
    # Whole formats built around the codes
    table_page = lambda sig: ff(512) + sig + b"\x01\xff\xff\xff"
    assert bch_imx51_8byte(table_page(b"1tbB")) == h("255013AD3D2DFF4F")
    assert bch_imx51_8byte(table_page(b"Bbt0")) == h("5363F58AC118FF8F")
    hiffs = bytearray(512)
    hiffs[0:4] = h("0EC7B35D")
    entries = [0x00FFFFFC] * 2 + [0x00FFFFFF] * 80 + [0xFFFFFFFF] * 38
    for j, e in enumerate(entries):
        hiffs[12 + 4 * j:16 + 4 * j] = u32le(e)
    hiffs[508:512] = sum32le(bytes(hiffs[:508]))
    assert hiffs[508:512] == u32le(0xAFB3C690)
    assert hiffs_make_ecc(bytes(hiffs), 1) == h("559569")
    for typ, expect in ((0, "D7F4F880B76668"), (1, "86612133EAE870")):
        spare = bytearray(ff(64))
        spare[1] = 0
        spare[8] = 0xFF if typ == 0 else 0x00
        for i in range(4):
            spare[16 + 8 * i:23 + 8 * i] = pocketmory(ff(512))
            spare[23 + 8 * i] = 0
        assert pocketmory(bytes(spare[4:48]) + ff(468)) == h(expect)
    bbm = bytearray(ff(512))
    bbm[200:202] = b"\x01\x00"
    assert hamming_3byte(bytes(bbm), 1) == h("BF4069")
    hdr = bytearray(ff(248))
    hdr[0:56] = h("6442424D352E3030000000000C000000400 00B0032000000CE07000032000000"
                  "01000000FF0700000000000000000000FF070010FE070010".replace(" ", ""))
    hdr[44:48] = z(4)
    assert u32le(crc32_raw(bytes(hdr)) ^ 0xFFFFFFFF) == h("954DAC20")

