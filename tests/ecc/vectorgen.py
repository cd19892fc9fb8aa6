"""What the modules of the ECC vector generator (make_vectors.py, spare_codes.py) share: the input
patterns, bit helpers, Galois-field tables, the binary BCH generator polynomial and the writer of
the generated tables. Everything here is the slow, definition-level form; nothing is shared with the
library's encoders.
"""

# ---------------------------------------------------------------- input patterns (mirrored in the tests)

PATTERNS = ["zero", "ones", "first01", "first80", "last01", "last80", "count", "random"]


def pattern(name, n, seed):
    """The input bytes of a pattern; `seed` starts the xorshift of "random" (each table has its own)."""
    d = bytearray(n)
    if name == "zero":
        pass
    elif name == "ones":
        d = bytearray(b"\xff" * n)
    elif name == "first01":
        d[0] = 0x01
    elif name == "first80":
        d[0] = 0x80
    elif name == "last01":
        d[n - 1] = 0x01
    elif name == "last80":
        d[n - 1] = 0x80
    elif name == "count":
        d = bytearray(i & 0xFF for i in range(n))
    elif name == "random":
        x = seed
        for i in range(n):
            x ^= (x << 13) & 0xFFFFFFFF
            x ^= x >> 17
            x ^= (x << 5) & 0xFFFFFFFF
            d[i] = x >> 24
    else:
        raise ValueError(name)
    return bytes(d)


# ---------------------------------------------------------------- bits


def par(x):
    return bin(x).count("1") & 1


def pack(bits):
    """bits[0] goes to bit 7."""
    v = 0
    for b in bits:
        v = (v << 1) | (b & 1)
    return v


def pack_lsb(bits):
    """bits[0] goes to bit 0."""
    v = 0
    for k, b in enumerate(bits):
        v |= (b & 1) << k
    return v


def hexs(b):
    return " ".join("%02X" % x for x in b)


# ---------------------------------------------------------------- Galois fields and binary BCH


def gf_tables(m, poly):
    """exp[e] = alpha^e and log[alpha^e] = e in GF(2^m) with the field polynomial poly."""
    n = (1 << m) - 1
    exp = [0] * n
    log = [0] * (n + 1)
    x = 1
    for e in range(n):
        exp[e] = x
        log[x] = e
        x <<= 1
        if x >> m:
            x ^= poly
    return exp, log


def gf_mul(a, b, m, poly):
    r = 0
    while b:
        if b & 1:
            r ^= a
        b >>= 1
        a <<= 1
        if a >> m:
            a ^= poly
    return r


def bch_generator(m, poly, t):
    """Product of the minimal polynomials of alpha^1 .. alpha^2t, as an int (bit k = x^k)."""
    n = (1 << m) - 1
    exp, _ = gf_tables(m, poly)
    roots = set()
    for i in range(1, 2 * t + 1):
        z = i
        while z not in roots:
            roots.add(z)
            z = (2 * z) % n
    g = [1]  # field coefficients, g[k] of x^k
    for z in sorted(roots):
        a = exp[z]
        ng = [0] * (len(g) + 1)
        for k, c in enumerate(g):
            ng[k + 1] ^= c
            ng[k] ^= gf_mul(c, a, m, poly)
        g = ng
    v = 0
    for k, c in enumerate(g):
        assert c in (0, 1)
        v |= c << k
    return v


# ---------------------------------------------------------------- output


def write_table(path, header, codes, seed):
    """One row per (code, input pattern): {code, pattern, input bytes, expected output bytes in hex},
    each code's rows after a comment line with its name. codes: (name, input bytes, function); seed:
    the table's start of the "random" pattern."""
    lines = list(header)
    for name, n, fn in codes:
        lines.append("// " + name)
        for p in PATTERNS:
            lines.append('{"%s", "%s", %d, "%s"},' % (name, p, n, hexs(fn(pattern(p, n, seed)))))
    with open(path, "w") as f:
        f.write("\n".join(lines) + "\n")
