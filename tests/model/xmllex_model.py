"""A deliberately simple, independent model of xmllex: reader, tokenizer and listing.

It follows the program's documented rules one by one and favours obviousness over speed,
so that the differential test can compare the real program's bytes against it.
"""

LF = 0x0A
NONE, OPEN_TAG, CLOSE_TAG, ATTRIBUTE_NAME, ATTRIBUTE_VALUE, INNER_TEXT = range(6)
LABELS = ["none", "open tag", "close tag", "attribute name", "attribute value", "inner text"]
QUOTES = (ord('"'), ord("'"))


def read_text(data: bytes) -> list:
    """The document text for the bytes of test.xml: CR LF becomes LF, one LF is added."""
    return list(data.replace(b"\r\n", b"\n")) + [LF]


def is_name_symbol(c: int) -> bool:
    return (
        ord("a") <= c <= ord("z")
        or ord("A") <= c <= ord("Z")
        or 0x430 <= c <= 0x44F
        or 0x410 <= c <= 0x42F
        or ord("0") <= c <= ord("9")
        or c in (0x451, 0x401, ord("_"), ord("-"), ord("."), ord(":"))
        or 128 <= c <= 255
    )


def is_space_symbol(c: int) -> bool:
    return c in (0x20, 0x09, 0x0A)


def previous_significant(text, i):
    j = i - 1
    while j >= 0 and is_space_symbol(text[j]):
        j -= 1
    return text[j] if j >= 0 else 0


def next_significant(text, i):
    j = i + 1
    while j < len(text) and is_space_symbol(text[j]):
        j += 1
    return text[j] if j < len(text) else 0


def split_into_lexemes(text):
    """Records as tuples (type, text as list of codes, position, line, column, start), where
    start is the index of the text's first character, or the position for an empty text."""
    records = []
    state = NONE
    collected = []
    first = 0
    position = 0
    line = 0
    column = 0
    opening_quote = None

    def emit():
        nonlocal state, collected, position
        records.append((state, collected, position, line, column, first if collected else position))
        collected = []
        state = NONE
        position = 0

    def collect(ch):
        nonlocal first
        if not collected:
            first = i
        collected.append(ch)

    for i, ch in enumerate(text):
        position = i
        if ch == LF:
            line += 1
            column = 0
        elif ch == ord("<"):
            if state == INNER_TEXT:
                emit()
            state = CLOSE_TAG if next_significant(text, i) == ord("/") else OPEN_TAG
            collected = []
        elif ch in QUOTES:
            if state == ATTRIBUTE_VALUE:
                # only the quote that opened the value closes it
                if ch == opening_quote:
                    emit()
                else:
                    collect(ch)
            elif state == INNER_TEXT:
                collect(ch)
            elif previous_significant(text, i) == ord("="):
                state = ATTRIBUTE_VALUE
                collected = []
                opening_quote = ch
        elif ch == ord(">"):
            if state == INNER_TEXT or previous_significant(text, i) not in QUOTES:
                emit()
            if next_significant(text, i) != ord("<"):
                state = INNER_TEXT
                collected = []
        else:
            if is_name_symbol(ch):
                if (
                    previous_significant(text, i) != ord("<")
                    and state != INNER_TEXT
                    and state != ATTRIBUTE_VALUE
                    and i >= 2
                    and is_space_symbol(text[i - 1])
                ):
                    emit()
                    state = ATTRIBUTE_NAME
                collect(ch)
            elif state in (ATTRIBUTE_VALUE, INNER_TEXT):
                collect(ch)
            elif ch == ord("="):
                if is_name_symbol(previous_significant(text, i)):
                    emit()
        column += 1
    return records


def listing(records) -> bytes:
    out = bytearray()
    for kind, codes, position, line, column, _ in records:
        out += b"_" * 47 + b"\n"
        out += b"Text: "
        for c in codes:
            if c == 0:
                break
            out.append(c if c <= 255 else ord("?"))
        out += b"\n"
        out += b"Type: " + (LABELS[kind].encode() if 0 <= kind < 6 else b"") + b"\n"
        out += b"Position: %d\n" % position
        out += b"Line number: %d\n" % line
        out += b"Symbol number: %d\n" % column
        out += b"\n"
    return bytes(out)


def expected_stdout(data: bytes) -> bytes:
    return listing(split_into_lexemes(read_text(data)))


# The first bytes of each compressed format's streams, as the hint for a document read
# without -z tells them: a signature, then (bzip2) one of the bytes that may follow it.
SIGNATURES = [
    ("gzip", b"\x1f\x8b", b""),
    ("bzip2", b"BZh", b"123456789"),
    ("xz", b"\xfd7zXZ\x00", b""),
    ("zstd", b"\x28\xb5\x2f\xfd", b""),
]


def expected_stderr(data: bytes, name: str = "test.xml") -> bytes:
    """Nothing, or the hint after a document that looks compressed."""
    for form, signature, then in SIGNATURES:
        if data.startswith(signature) and (not then or data[len(signature):len(signature) + 1] in
                                           [bytes([b]) for b in then]):
            return b"File %s looks compressed with %s: -z lists what it holds.\n\n" % (
                name.encode(), form.encode())
    return b""


if __name__ == "__main__":
    import sys

    sys.stdout.buffer.write(expected_stdout(open(sys.argv[1], "rb").read()))
