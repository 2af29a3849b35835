/*
 * Checks the text parser and its helpers on small in-memory buffers. CKParser turns a buffer into
 * trimmed lines, drops comments, reports bracketed section headers as non-key lines and splits the
 * current line into tokens. CKStringSplitter cuts one string at a separator, with optional
 * quoting. Free functions trim, classify blanks, change case, clamp acos and read "name: value"
 * lines in order. Most tests are tables of cases, so a new rule is usually one more row, and each
 * row's name or text goes into the failure message so a failing case can be found.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/core/KParser.h"

namespace {

// One line as the parser reports it: its text and whether IsKeyLine held right after ReadLine
// returned it.
struct Line {
    std::string text;
    bool key;
};

// Every line the parser gives, until ReadLine reports false.
std::vector<Line> Lines(const std::string& buffer) {
    // The size is cast because the constructor takes a 32-bit length; buffer outlives p because p
    // is local to this call.
    CKParser p(buffer.data(), static_cast<uint32_t>(buffer.size()));
    std::vector<Line> out;
    std::string line;
    while (p.ReadLine(line)) out.push_back({line, p.IsKeyLine()});
    return out;
}

// The same lines without the key flag, for tests that check only the text.
std::vector<std::string> Texts(const std::string& buffer) {
    std::vector<std::string> out;
    for (const Line& l : Lines(buffer)) out.push_back(l.text);
    return out;
}

using V = std::vector<std::string>;

TEST(Parser, LineRules) {
    struct Case {
        const char* name;
        std::string in;
        V out;
    } cases[] = {
        {"trim and skip empty", "  a = 1 \n\n\t\nb\n", {"a = 1", "b"}},
        {"double slash drops the whole line", "key = 1 // note\nnext\n", {"next"}},
        {"block comment is line-granular", "a\nx /* open\nhidden\nclose */ y\nb\n", {"a", "b"}},
        {"both markers on one line leave no block open", "a /* c */ b\nc\n", {"c"}},
        {"double slash cannot open a block", "// /*\nvisible\n", {"visible"}},
        {"CRLF", "one\r\ntwo\r\n", {"one", "two"}},
        {"zero byte ends a line", std::string("ab\0cd\n", 6), {"ab", "cd"}},
        {"no final line feed", "last", {"last"}},
        {"empty buffer", "", {}},
        {"only comments", "// a\n/*\nb\n*/\n", {}},
    };
    // c.name is streamed into the message so a failure names its row.
    for (const Case& c : cases) EXPECT_EQ(Texts(c.in), c.out) << c.name;
}

TEST(Parser, SectionLines) {
    // Brackets around a whole line make it a section line: its text comes back without them and
    // IsKeyLine is false. A lone "[" or a pair split over two lines stays a key line with its
    // bracket kept. Inner spaces survive, as "a b" shows.
    auto lines = Lines("[window]\n[\nname]\n[a b]\nk\n");
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0].text, "window");
    EXPECT_FALSE(lines[0].key);
    EXPECT_EQ(lines[1].text, "[");
    EXPECT_TRUE(lines[1].key);
    EXPECT_EQ(lines[2].text, "name]");
    EXPECT_TRUE(lines[2].key);
    EXPECT_EQ(lines[3].text, "a b");
    EXPECT_FALSE(lines[3].key);
    EXPECT_TRUE(lines[4].key);
}

// "[]" makes ReadLine return false with an empty line, the same as the end of the buffer, so a
// loop like Lines stops there even though "b" follows. A caller that keeps reading gets the
// remaining lines.
TEST(Parser, EmptySectionReadsAsTheEnd) {
    const std::string text = "a\n[]\nb\n";
    CKParser p(text.data(), static_cast<uint32_t>(text.size()));
    std::string line;
    EXPECT_TRUE(p.ReadLine(line));
    EXPECT_FALSE(p.ReadLine(line));
    EXPECT_EQ(line, "");
    EXPECT_TRUE(p.ReadLine(line));  // reading may go on after it
    EXPECT_EQ(line, "b");
    EXPECT_FALSE(p.ReadLine(line));
}

// AdvanceLine skips the two blank lines, so the line number, counted from 1, reads 3. NextToken
// splits on spaces and tabs and ignores runs of blanks at the start, middle and end.
TEST(Parser, LineCounterAndTokens) {
    const std::string text = "\n\n  alpha  beta\tgamma \n";
    CKParser p(text.data(), static_cast<uint32_t>(text.size()));
    ASSERT_TRUE(p.AdvanceLine());
    EXPECT_EQ(p.GetLineNumber(), 3);
    std::string t;
    V tokens;
    while (p.NextToken(t)) tokens.push_back(t);
    EXPECT_EQ(tokens, (V{"alpha", "beta", "gamma"}));
}

// A null buffer with a nonzero length reads as empty: ReadLine fails at once and clears the output
// instead of leaving "x" in it.
TEST(Parser, NullBuffer) {
    CKParser p(nullptr, 100);
    std::string line = "x";
    EXPECT_FALSE(p.ReadLine(line));
    EXPECT_EQ(line, "");
}

// Collects every token the splitter yields for text cut at sep; quotes switches quoted fields on.
V Split(const std::string& text, const std::string& sep, bool quotes) {
    CKStringSplitter s(text, sep, quotes);
    V out;
    std::string t;
    while (s.NextToken(t)) out.push_back(t);
    return out;
}

// Adjacent separators give an empty token, but a trailing one gives none. Surrounding blanks are
// trimmed, yet a token made only of blanks stays " ". With quotes on, quotes group separators and
// a doubled quote reads as one; with quotes off they are plain text. A multi-character separator
// matches only whole ("a:b::c"), and an empty separator returns the text unsplit.
TEST(Splitter, Rules) {
    struct Case {
        std::string text, sep;
        bool quotes;
        V out;
    } cases[] = {
        {"alpha;;beta", ";", false, {"alpha", "", "beta"}},
        {"word;", ";", false, {"word"}},
        {"  a , b ,c  ", ",", false, {"a", "b", "c"}},
        {"", ",", false, {}},
        {"key \"two words\" x", " ", true, {"key", "two words", "x"}},
        {"a;\" \";b", ";", true, {"a", " ", "b"}},
        {"\"x;y\";z", ";", true, {"x;y", "z"}},
        {"\"say \"\"hi\"\"\"", ";", true, {"say \"hi\""}},
        {"\"x;y\";z", ";", false, {"\"x", "y\"", "z"}},
        {"a::b", "::", false, {"a", "b"}},
        {"a:b::c", "::", false, {"a:b", "c"}},
        {"a:", "::", false, {"a:"}},
        {"abc", "", false, {"abc"}},
        {"a; ;b", ";", false, {"a", " ", "b"}},
    };
    for (const Case& c : cases) EXPECT_EQ(Split(c.text, c.sep, c.quotes), c.out) << c.text;
}

// SplitList appends to out rather than replacing it, so "keep" stays first.
TEST(TextHelpers, SplitListAppends) {
    V out{"keep"};
    SplitList("1,20,300", out);
    EXPECT_EQ(out, (V{"keep", "1", "20", "300"}));
}

// Trim strips tabs, CR, LF and spaces from both ends; IsBlankChar counts '\r' but not the vertical
// tab.
TEST(TextHelpers, TrimAndBlanks) {
    std::string s = "\t\r\n x y \n";
    Trim(s);
    EXPECT_EQ(s, "x y");
    EXPECT_TRUE(IsBlankChar('\r'));
    EXPECT_FALSE(IsBlankChar('\v'));
}

// Case conversion changes only ASCII letters; bytes from 0x80 up pass through unchanged in both
// directions.
TEST(TextHelpers, CaseConversionOfHighBytesIsDefined) {
    std::string s = "AbC\xC0\xE9\xFF";
    EXPECT_EQ(ToLower(s), "abc\xC0\xE9\xFF");
    EXPECT_EQ(ToUpper(s), "ABC\xC0\xE9\xFF");
}

// Arguments outside [-1, 1] are clamped, so 1.5 gives 0 and -2 gives pi rather than NaN.
TEST(TextHelpers, SafeAcos) {
    EXPECT_FLOAT_EQ(SafeAcos(1.5f), 0.0f);
    EXPECT_FLOAT_EQ(SafeAcos(-2.0f), static_cast<float>(M_PI));
    EXPECT_FLOAT_EQ(SafeAcos(0.0f), static_cast<float>(M_PI / 2));
}

// Each reader consumes the next non-comment line and parses what follows its first colon. A quoted
// value keeps its inner colon and loses its quotes, and a point reads two numbers. A line with no
// colon yields an empty value, and past the end every reader yields zero.
TEST(ValueReaders, ReadTheValuesInOrder) {
    const std::string text =
        "// ship\n"
        "id: 12\n"
        "speed: 1.5\n"
        "name: \"Heron: mk 2\"\n"
        "pos: 10 -20.5\n"
        "nocolon\n"
        "\n";
    CKParser p(text.data(), static_cast<uint32_t>(text.size()));
    EXPECT_EQ(ReadValueInt(p), 12);
    EXPECT_FLOAT_EQ(ReadValueFloat(p), 1.5f);
    EXPECT_EQ(ReadValueString(p), "Heron: mk 2");
    D3DXVECTOR2 v = ReadValuePoint(p);
    EXPECT_FLOAT_EQ(v.x, 10.0f);
    EXPECT_FLOAT_EQ(v.y, -20.5f);
    EXPECT_EQ(ReadValueString(p), "");  // no colon
    EXPECT_EQ(ReadValueInt(p), 0);      // past the end
    EXPECT_EQ(ReadValuePoint(p), D3DXVECTOR2(0, 0));
}

}  // namespace
