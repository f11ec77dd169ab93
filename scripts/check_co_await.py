#!/usr/bin/env python3
"""Rejects a co_await whose operand is not a named local.

g++ 12 destroys some non-trivial temporaries inside a co_await expression twice (and crashes on a
temporary std::function there), so every operand is one of:
  name                              a local (or parameter) holding the task or awaiter
  std::move(name)
  kit::delay(...)                   known awaiters whose arguments are trivially destructible
  qCoro(name).waitForFinished()
and the awaited value is not the condition of a ?: (g++ 12 frees the branches' temporaries early there).

usage: check_co_await.py [ROOT]        checks the sources under ROOT (default: the repository)
       check_co_await.py --self-test   checks the fixture: exactly its lines marked "expect-reject" fail
"""

import pathlib
import re
import sys

SOURCE_DIRS = ("kit", "cloud", "app", "engine", "host", "tests", "bench")
EXTENSIONS = (".h", ".hpp", ".cpp", ".cc")
FIXTURE = pathlib.Path(__file__).resolve().parent / "check_co_await_fixture.cpp.in"

NAME = r"[A-Za-z_]\w*"
ALLOWED = [
    re.compile(rf"^{NAME}$"),
    re.compile(rf"^std::move\({NAME}\)$"),
    re.compile(r"^kit::delay\(.*\)$"),
    re.compile(rf"^qCoro\({NAME}\)\.waitForFinished\(\)$"),
]
CLOSING = {"(": ")", "[": "]", "{": "}"}


def blank_comments_and_strings(text):
    """The text with comments and string/char literals replaced by spaces (newlines kept)."""
    out = []
    i, n = 0, len(text)
    while i < n:
        c = text[i]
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
            m = re.match(r'R"([^(\s]*)\(', text[i:])
            if not m:
                out.append(c)
                i += 1
                continue
            end = text.find(")" + m.group(1) + '"', i)
            j = n if end < 0 else end + len(m.group(1)) + 2
            out.append('""' + re.sub(r"[^\n]", " ", text[i + 2 : j]))
            i = j
        elif c in "\"'":
            j = i + 1
            while j < n and text[j] != c and text[j] != "\n":
                j += 2 if text[j] == "\\" else 1
            j = min(j + 1, n)
            out.append(c + " " * (j - i - 2) + c if j - i >= 2 else c)
            i = j
        else:
            out.append(c)
            i += 1
    return "".join(out)


def balanced(code, i):
    """Index just past the bracket group opening at code[i]."""
    stack = [CLOSING[code[i]]]
    j = i + 1
    while j < len(code) and stack:
        ch = code[j]
        if ch in CLOSING:
            stack.append(CLOSING[ch])
        elif ch == stack[-1]:
            stack.pop()
        j += 1
    return j


def template_args(code, i):
    """Index past a template argument list opening at code[i] ('<'), or None when it is not one."""
    depth, j = 0, i
    while j < len(code):
        ch = code[j]
        if ch == "<":
            depth += 1
        elif ch == ">":
            depth -= 1
            if depth == 0:
                k = j + 1
                while k < len(code) and code[k] in " \t\n":
                    k += 1
                return j + 1 if k < len(code) and (code[k] in "({" or code.startswith("::", k)) else None
        elif ch in ";{}" or code.startswith("&&", j) or code.startswith("||", j):
            return None
        j += 1
    return None


def operand_end(code, i):
    """Index past the unary operand of co_await starting at code[i]."""
    n = len(code)
    while i < n and code[i] in " \t\n":
        i += 1
    start = i
    if i < n and code[i] == "(":
        i = balanced(code, i)
    else:
        m = re.compile(rf"(::)?{NAME}").match(code, i)
        if not m:
            return start, start
        i = m.end()
    while i < n:
        j = i
        while j < n and code[j] in " \t\n":
            j += 1
        if j < n and code[j] in "([{":
            i = balanced(code, j)
        elif j < n and code[j] == "<":
            k = template_args(code, j)
            if k is None:
                break
            i = k
        else:
            m = re.compile(rf"(\.|->|::)\s*(template\s+)?{NAME}").match(code, j)
            if not m:
                break
            i = m.end()
    return start, i


def violations(path, text):
    code = blank_comments_and_strings(text)
    found = []
    for m in re.finditer(r"\bco_await\b", code):
        start, end = operand_end(code, m.end())
        operand = re.sub(r"\s+", "", code[start:end])
        # The awaited value straight into a conditional frees the branches' temporaries too early.
        conditional = re.match(r"\s*\?", code[end:]) is not None
        if conditional or not any(p.match(operand) for p in ALLOWED):
            line = code.count("\n", 0, m.start()) + 1
            shown = " ".join(text[start:end].split())
            found.append((line, f"{path}:{line}: co_await of '{shown}': await a named local instead "
                                f"(auto x = ...; co_await x;), std::move(x), kit::delay(...) or qCoro(x).waitForFinished()"))
    return found


def check_tree(root):
    problems = []
    for d in SOURCE_DIRS:
        base = root / d
        if not base.is_dir():
            continue
        for f in sorted(base.rglob("*")):
            if f.suffix in EXTENSIONS and f.is_file():
                text = f.read_text(encoding="utf-8", errors="replace")
                problems += [msg for _, msg in violations(f.relative_to(root), text)]
    for p in problems:
        print(p)
    if problems:
        print(f"{len(problems)} co_await operand(s) are not named locals", file=sys.stderr)
        return 1
    print("every co_await operand is a named local or a known awaiter")
    return 0


def self_test():
    text = FIXTURE.read_text(encoding="utf-8")
    expected = {i + 1 for i, line in enumerate(text.splitlines()) if "expect-reject" in line}
    reported = {line for line, _ in violations(FIXTURE.name, text)}
    ok = True
    for line in sorted(expected - reported):
        print(f"{FIXTURE.name}:{line}: should be rejected but was accepted")
        ok = False
    for line in sorted(reported - expected):
        print(f"{FIXTURE.name}:{line}: should be accepted but was rejected")
        ok = False
    if not expected:
        print("the fixture has no case to reject")
        ok = False
    total = len(re.findall(r"\bco_await\b", blank_comments_and_strings(text)))
    print(f"self-test: {len(expected)} rejected, {total - len(expected)} accepted" if ok else "self-test failed")
    return 0 if ok else 1


def main(argv):
    if len(argv) > 1 and argv[1] == "--self-test":
        return self_test()
    root = pathlib.Path(argv[1]) if len(argv) > 1 else pathlib.Path(__file__).resolve().parent.parent
    return check_tree(root)


if __name__ == "__main__":
    sys.exit(main(sys.argv))
