#!/usr/bin/env python3
"""Finds functions longer than a limit in C++ sources.

Usage: funclen.py [--max N] [--allow NAME ...] DIR_OR_FILE ...

Walks the given folders for .cpp and .h files and measures every function
body: the lines from the line of its opening brace to the line of its
closing one. A function over the limit (100 lines unless --max says
otherwise) is printed as "path:line: name is N lines" and makes the exit
status 1, unless its name is given with --allow. An allowed name that no
longer finds a long function is reported too, so that the exception is
dropped once it is no longer needed.

The reading is brace matching over the text with comments, string and
character literals and preprocessor lines blanked out. Namespaces, classes,
structs, unions and extern blocks are walked into; enums and initialiser
tables are skipped; a lambda counts as part of the function around it.
Standard-library Python only.
"""
import argparse
import os
import re
import sys

SOURCE_SUFFIXES = (".cpp", ".h")
CONTAINER_WORDS = ("namespace", "class", "struct", "union", "extern")
TRAILING_WORDS = {"const", "noexcept", "override", "final", "mutable", "volatile", "try", "&", "&&"}


def blank(text):
    """The text with comments, literals and preprocessor lines replaced by
    spaces, newlines kept, so that offsets and line numbers still hold."""
    out = []
    i, n = 0, len(text)
    line_start = True
    while i < n:
        c = text[i]
        if line_start and c == "#":
            # A directive runs to the end of the line and over continuations.
            j = i
            while j < n and text[j] != "\n":
                j += 2 if text[j] == "\\" and j + 1 < n else 1
            out.append(re.sub(r"[^\n]", " ", text[i:j]))
            i = j
            continue
        if c == "\n":
            line_start = True
            out.append(c)
            i += 1
            continue
        if c in " \t\r":
            out.append(c)
            i += 1
            continue
        line_start = False
        if text.startswith("//", i):
            j = text.find("\n", i)
            j = n if j < 0 else j
            out.append(" " * (j - i))
            i = j
        elif text.startswith("/*", i):
            j = text.find("*/", i + 2)
            j = n if j < 0 else j + 2
            out.append(re.sub(r"[^\n]", " ", text[i:j]))
            i = j
        elif c == "R" and text.startswith('R"', i) and (i == 0 or not (text[i - 1].isalnum() or text[i - 1] == "_")):
            m = re.match(r'R"([^()\\ ]{0,16})\(', text[i:])
            if not m:
                out.append(c)
                i += 1
                continue
            end = text.find(")" + m.group(1) + '"', i + m.end())
            j = n if end < 0 else end + len(m.group(1)) + 2
            out.append(re.sub(r"[^\n]", " ", text[i:j]))
            i = j
        elif c in "\"'":
            # A quote after a digit is a digit separator (1'000'000).
            if c == "'" and i > 0 and text[i - 1].isalnum():
                out.append(" ")
                i += 1
                continue
            j = i + 1
            while j < n and text[j] != c and text[j] != "\n":
                j += 2 if text[j] == "\\" else 1
            j = min(j + 1, n)
            out.append(" " * (j - i))
            i = j
        else:
            out.append(c)
            i += 1
    return "".join(out)


def drop_parens(head):
    """The head with the inside of every bracketed group removed."""
    out, depth = [], 0
    for c in head:
        if c == "(":
            if depth == 0:
                out.append("(")
            depth += 1
        elif c == ")":
            depth = max(depth - 1, 0)
            if depth == 0:
                out.append(")")
        elif depth == 0:
            out.append(c)
    return "".join(out)


def drop_templates(head):
    """The head without template<...> parameter lists."""
    while True:
        m = re.search(r"\btemplate\s*<", head)
        if not m:
            return head
        depth, j = 1, m.end()
        while j < len(head) and depth:
            depth += {"<": 1, ">": -1}.get(head[j], 0)
            j += 1
        head = head[: m.start()] + " " + head[j:]


def strip_trailing(flat):
    """A function head without what may follow its parameter list:
    qualifiers, a trailing return type."""
    flat = re.sub(r"->[^()]*$", "", flat.strip())
    words = flat.split()
    while words and words[-1] in TRAILING_WORDS:
        words.pop()
    return " ".join(words)


def classify(head):
    """What a brace opening after `head` starts: "container", "skip",
    "function" or "member-init" (a braced member initialiser before a
    constructor's body)."""
    flat = drop_templates(drop_parens(re.sub(r"\boperator\s*[^\s(]+\s*\(", "operator(", head)))
    words = flat.split()
    if words and words[0] in CONTAINER_WORDS and "(" not in flat:
        return "container"
    if words and words[0] == "enum":
        return "skip"
    if re.search(r"\b(class|struct|union)\b[^()]*$", flat) and "=" not in flat:
        return "container"
    body = strip_trailing(flat)
    if body.endswith(")"):
        return "function"
    init = re.search(r"\)\s*(?:const\s*|noexcept\s*)*:(?!:)", flat)
    if init:
        tail = flat[init.end():].strip()
        if tail.endswith(")") or tail.endswith("}"):
            return "function"
        if re.search(r"[A-Za-z_]\w*(<[^<>]*>)?$", tail):
            return "member-init"
    return "skip"


def function_name(head):
    flat = drop_templates(head)
    m = re.search(r"((?:[A-Za-z_~]\w*\s*::\s*)*(?:operator\s*[^\s(]+|~?[A-Za-z_]\w*))\s*\(", flat)
    name = re.sub(r"\s+", "", m.group(1)) if m else flat.strip()
    # A test macro is named by its arguments too.
    if m and re.fullmatch(r"TEST(_F|_P)?", name):
        args = flat[m.end():].split(")", 1)[0]
        name += "(" + ", ".join(a.strip() for a in args.split(",")) + ")"
    return name


def match_brace(code, i):
    """The offset of the brace that closes the one at i."""
    depth = 0
    for j in range(i, len(code)):
        if code[j] == "{":
            depth += 1
        elif code[j] == "}":
            depth -= 1
            if depth == 0:
                return j
    return len(code) - 1


def functions(text):
    """(name, first line, line count) of every function body in the text."""
    code = blank(text)
    found = []

    def walk(start, end):
        head_start, i, parens = start, start, 0
        while i < end:
            c = code[i]
            if c == "(":
                parens += 1
            elif c == ")":
                parens = max(parens - 1, 0)
            elif c == ";" and parens == 0:
                head_start = i + 1
            elif c == "}" and parens == 0:
                head_start = i + 1
            elif c == "{" and parens == 0:
                head = code[head_start:i]
                kind = classify(head)
                close = match_brace(code, i)
                if kind == "container":
                    walk(i + 1, close)
                    head_start = close + 1
                elif kind == "function":
                    first = code.count("\n", 0, i) + 1
                    last = code.count("\n", 0, close) + 1
                    found.append((function_name(head), first, last - first + 1))
                    head_start = close + 1
                elif kind == "skip":
                    head_start = close + 1
                # A member initialiser's braces stay part of the head.
                i = close
            i += 1

    walk(0, len(code))
    return found


def sources(paths):
    for path in paths:
        if os.path.isfile(path):
            yield path
            continue
        for root, dirs, files in os.walk(path):
            dirs.sort()
            for f in sorted(files):
                if f.endswith(SOURCE_SUFFIXES):
                    yield os.path.join(root, f)


def main():
    parser = argparse.ArgumentParser(description="Functions longer than a limit.")
    parser.add_argument("--max", type=int, default=100, help="longest body allowed, in lines")
    parser.add_argument("--allow", action="append", default=[], help="a function name let through")
    parser.add_argument("paths", nargs="+")
    args = parser.parse_args()
    too_long, allowed_seen = [], set()
    for path in sources(args.paths):
        with open(path, encoding="utf-8", errors="replace") as f:
            text = f.read()
        for name, line, count in functions(text):
            if count <= args.max:
                continue
            if name in args.allow or name.split("::")[-1] in args.allow:
                allowed_seen.add(name if name in args.allow else name.split("::")[-1])
                print(f"{path}:{line}: {name} is {count} lines (allowed for now)")
                continue
            too_long.append(f"{path}:{line}: {name} is {count} lines, over {args.max}")
    for line in too_long:
        print(line)
    stale = [a for a in args.allow if a not in allowed_seen]
    for name in stale:
        print(f"{name} is allowed but no longer over {args.max} lines: drop the exception")
    if too_long or stale:
        return 1
    print(f"no function over {args.max} lines")
    return 0


if __name__ == "__main__":
    sys.exit(main())
