"""Hostile texts for random scripts, and the quoting of the script words."""

# Pieces of source lines: plain code, blanks, a NUL, bytes that are no
# UTF-8 (a lone lead byte, an overlong form, a surrogate, a stray
# continuation), zero-width and bidirectional controls, wide and combining
# characters, a CR and texts that markup or format strings treat specially.
LINE_PIECES = [
    b"int x;", b"x = y + z;", b"return 0;", b"{", b"}", b"\t", b"\t\t", b"    ", b" ", b"\x00",
    b"\xff", b"\xc3", b"\xc0\xaf", b"\xed\xa0\x80", b"\x80", b"\xf4\x90\x80\x80",
    "\u200b".encode(), "\ufeff".encode(), "\u202e".encode(), "\u2066".encode(),
    "\u2069".encode(), "\u200f".encode(), "\u061c".encode(), "\u00ad".encode(),
    "\u65e5\u672c".encode(), "\U0001f600".encode(), "e\u0301".encode(), "\uffff".encode(),
    b"\r", b"\x1b[31m", b"\x7f", b"\x01", b"&<>\"'", b"%s%n%%", b"\\", b"a" * 120,
    b"/* c */", b"\"str\"", b"#include \"a.h\"",
]

# Words for messages, labels, names and URLs: the same hazards, none with a
# NUL byte (the probe keeps words as C strings).
WORD_PIECES = [
    "x", "name", "a b", "", "\t", "\u200b", "\u202eevil", "\u2066x\u2069", "\u65e5\u672c\u8a9e",
    "\U0001f600", "e\u0301", "<b>&amp;</b>", "\"q\"", "'", "\\", "]]>", "-->", "{\"k\": 1}",
    "\x01\x1b", "\x7f", "\r", "\n", "line\nbreak", "%", "@", "http://example.com/a b",
    "file:///x?y#z", "\ufffe", "\ufeff",
]
# URLs the log takes as URIs (tool, rule and option URLs): the client's own
# texts, which the log carries as given, so only well-formed ones, with
# percent escapes, queries, fragments and odd schemes.
URLS = ["https://example.com/x", "http://example.com/a%20b", "file:///x?y#z", "urn:x:y",
        "https://example.com/%E6%97%A5?q=1&r=2#f", "mailto:a@b.c", "https://[::1]:8/p",
        "x-y+z.w:rest"]
RAW_WORD_BYTES = [b"\xff", b"\xc3(", b"\xed\xa0\x80", b"\xc0\xaf"]


def file_text(rng):
    """A source file's bytes: a few lines of pieces, LF or CRLF ends, with
    or without a final line end; now and then empty or one long line."""
    r = rng.random()
    if r < 0.05:
        return b""
    if r < 0.08:
        return b"x" * rng.choice([300, 5000]) + b"\n"
    lines = []
    for _ in range(rng.randrange(1, 8)):
        lines.append(b"".join(rng.choice(LINE_PIECES) for _ in range(rng.randrange(0, 6))))
    end = b"\r\n" if rng.random() < 0.15 else b"\n"
    text = end.join(lines)
    return text + end if rng.random() < 0.8 else text


def new_file(rng, names, taken):
    """A name of NAMES not in TAKEN and the file's text, or None when every
    name is taken: each name once, since the probe reads or writes a file
    when its line runs and the harness writes each file once."""
    free = [n for n in names if n not in taken]
    if not free:
        return None
    return rng.choice(free), file_text(rng)


def word(rng, allow_raw=True):
    """A short text as bytes: one to three pieces, at times a raw byte that
    is no UTF-8."""
    parts = [rng.choice(WORD_PIECES).encode() for _ in range(rng.randrange(1, 4))]
    if allow_raw and rng.random() < 0.1:
        parts.insert(rng.randrange(len(parts) + 1), rng.choice(RAW_WORD_BYTES))
    return b"".join(parts)


def quote(data):
    """DATA (bytes or str) as one double-quoted script word of `report`."""
    if isinstance(data, str):
        data = data.encode("utf-8", "surrogateescape")
    out = ['"']
    for b in data:
        c = chr(b)
        if c in '"\\':
            out.append("\\" + c)
        elif c == "\n":
            out.append("\\n")
        elif c == "\t":
            out.append("\\t")
        elif 0x20 <= b < 0x7f:
            out.append(c)
        else:
            out.append("\\x%02x" % b)
    out.append('"')
    return "".join(out)


def bare_or_quoted(text):
    """TEXT as it stands when it is a plain word, else quoted."""
    if text and all(c.isalnum() or c in "._:/-@+,=" for c in text) and text.isascii():
        return text
    return quote(text)


def probe_escaped(data):
    """DATA with the probe escapes of `diag` texts: the rest of a line that
    may hold any byte but a line end.  Bytes from 0x80 on stay raw, held as
    the surrogates that "surrogateescape" writes back as those bytes."""
    out = []
    for b in data:
        if b == 0x5c:
            out.append("\\\\")
        elif b == 0x0a:
            out.append("\\n")
        elif b < 0x20 or b == 0x7f:
            out.append("\\x%02x" % b)
        elif b >= 0x80:
            out.append(chr(0xdc00 + b))  # written back as the byte itself
        else:
            out.append(chr(b))
    return "".join(out)
