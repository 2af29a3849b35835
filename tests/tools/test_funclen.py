#!/usr/bin/env python3
"""The function-length check on small sources of the shapes the tree uses:
each case names the functions it must find with their lengths, so that a
reading that loses functions (and so passes everything) fails here."""
import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "tools"))
import funclen  # noqa: E402


def body(lines):
    return "".join("    x += %d;\n" % i for i in range(lines))


CASES = [
    ("a free function", "int f() {\n" + body(2) + "}\n", [("f", 4)]),
    ("a signature over several lines", "int f(int a,\n      int b)\n{\n" + body(1) + "}\n", [("f", 3)]),
    ("braces in strings, characters and comments",
     'void f() {\n    s = "}{"; c = \'}\';  // }\n    /* { */ t = R"x(})x";\n}\n', [("f", 4)]),
    ("a lambda is part of its function",
     "void f() {\n    auto g = [&] {\n" + body(3) + "    };\n}\n", [("f", 7)]),
    ("members in a class in a namespace",
     "namespace n {\nclass C : public B {\n    int m{3};\n    enum E { A, B };\n"
     "    bool operator==(const C& o) const { return true; }\n    void g() const noexcept override {\n"
     + body(1) + "    }\n};\n}\n", [("operator==", 1), ("g", 3)]),
    ("a constructor with braced member initialisers",
     "C::C(int a) : m_A{a}, m_B(2), m_C{} {\n" + body(2) + "}\n", [("C::C", 4)]),
    ("tables and enums are not functions",
     "const int kTable[] = {\n" + "    1,\n" * 150 + "};\nenum class E : int {\n    A,\n};\n", []),
    ("a macro with braces is not code", "#define M(x) { \\\n    x; }\nvoid f() {}\n", [("f", 1)]),
    ("a test body", "TEST_F(Fix, Name) {\n" + body(1) + "}\n", [("TEST_F(Fix, Name)", 3)]),
    ("extern C", 'extern "C" {\nint f(void) {\n    return 0;\n}\n}\n', [("f", 3)]),
]


def main():
    failed = 0
    for label, source, expected in CASES:
        got = [(name, count) for name, _, count in funclen.functions(source)]
        if got != expected:
            print(f"{label}: found {got}, expected {expected}")
            failed += 1
    # The limit is inclusive, an allowed name passes, a stale one fails.
    with tempfile.TemporaryDirectory(dir=os.getcwd()) as d:
        path = os.path.join(d, "long.cpp")
        with open(path, "w") as f:
            f.write("void Long() {\n" + body(99) + "}\nvoid Short() {\n" + body(98) + "}\n")
        tool = os.path.join(os.path.dirname(funclen.__file__), "funclen.py")

        def run(*args):
            return subprocess.run([sys.executable, tool, *args, d], capture_output=True, text=True)

        runs = [
            ("over the limit", run(), 1, "Long is 101 lines"),
            ("at the limit", run("--max", "101"), 0, "no function over 101 lines"),
            ("allowed", run("--allow", "Long"), 0, "allowed for now"),
            ("allowed but short", run("--max", "101", "--allow", "Long"), 1, "drop the exception"),
        ]
        for label, result, code, text in runs:
            if result.returncode != code or text not in result.stdout:
                print(f"{label}: exit {result.returncode}, output:\n{result.stdout}{result.stderr}")
                failed += 1
    print(f"{len(CASES) + 4 - failed} of {len(CASES) + 4} cases pass")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
