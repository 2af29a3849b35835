/*
 * Reads line-based settings text. CKParser walks a byte buffer one non-empty line at a time,
 * dropping comment lines and stripping the brackets of section lines, then hands out that line's
 * blank-separated tokens. CKStringSplitter cuts a string at a possibly multi-character separator,
 * optionally keeping quoted runs whole. The key-and-value readers combine the two: each takes the
 * parser's next line, splits it at colons outside quotes and converts the part after the first
 * colon.
 */
#include "engine/core/KParser.h"

#include <cctype>
#include <cmath>
#include <cstdlib>

// ---------------------------------------------------------------- CKParser

CKParser::CKParser(const char* buffer, uint32_t length)
    : m_Buffer(buffer), m_Length(buffer ? length : 0) {}

CKParser::~CKParser() = default;

// Loops until a line keeps text or the buffer ends. A NUL byte ends a line as "\n" does, but only
// "\n" advances m_LineCounter.
bool CKParser::AdvanceLine() {
    m_TokenPos = 0;
    m_Line.clear();
    for (;;) {
        m_Line.clear();
        while (m_Cursor < m_Length) {
            char c = m_Buffer[m_Cursor++];
            if (c == 0) break;
            if (c == '\n') {
                ++m_LineCounter;
                break;
            }
            m_Line += c;
        }
        // Comments are line-granular: a "//" drops its whole line, and the
        // lines holding "/*" and "*/" are dropped with everything between.
        if (m_Line.find("//") != std::string::npos) m_Line.clear();
        if (m_Line.find("/*") != std::string::npos) m_BlockComment = true;
        if (m_Line.find("*/") != std::string::npos) {
            m_BlockComment = false;
            m_Line.clear();
        }
        if (m_BlockComment) m_Line.clear();
        Trim(m_Line);
        if (!m_Line.empty() || m_Cursor >= m_Length) break;
    }
    // "[Video]" yields "Video" with m_KeyLine false; "[]" yields an empty name and returns false,
    // the same as the end of the text.
    if (m_Line.size() < 2 || m_Line.front() != '[' || m_Line.back() != ']') {
        m_KeyLine = true;
        return !m_Line.empty();
    }
    m_Line = m_Line.substr(1, m_Line.size() - 2);
    m_KeyLine = false;
    return !m_Line.empty();
}

bool CKParser::ReadLine(std::string& out) {
    bool result = AdvanceLine();
    out = m_Line;
    return result;
}

// m_TokenPos is reset by AdvanceLine, so repeated calls return the current line's tokens in order.
bool CKParser::NextToken(std::string& out) {
    out.clear();
    while (m_TokenPos < m_Line.size() && IsBlankChar(m_Line[m_TokenPos])) ++m_TokenPos;
    while (m_TokenPos < m_Line.size() && !IsBlankChar(m_Line[m_TokenPos]))
        out += m_Line[m_TokenPos++];
    return !out.empty();
}

// -------------------------------------------------------- CKStringSplitter

CKStringSplitter::CKStringSplitter(const std::string& text, const std::string& separator,
                                   bool quoteAware)
    : m_Text(text), m_Separator(separator), m_QuoteAware(quoteAware) {
    Trim(m_Text);
}

CKStringSplitter::~CKStringSplitter() = default;

// True while text remains, even for an empty token: "a,,b" gives "a", "", "b". A trailing
// separator adds no empty token at the end.
bool CKStringSplitter::NextToken(std::string& out) {
    out.clear();
    if (m_Text.empty() || m_Position >= m_Text.size()) return false;

    bool quoted = false;
    size_t matched = 0;  // separator characters matched so far
    // A partial separator match that breaks off stays in the token.
    auto giveBack = [&] {
        out.append(m_Separator, 0, matched);
        matched = 0;
    };
    while (m_Position < m_Text.size()) {
        char c = m_Text[m_Position++];
        // Inside quotes a doubled quote is one literal quote: "a""b" in quotes gives a"b.
        if (m_QuoteAware && c == '"') {
            if (!quoted) {
                giveBack();
                quoted = true;
            } else if (m_Position < m_Text.size() && m_Text[m_Position] == '"') {
                out += '"';
                ++m_Position;
            } else {
                quoted = false;
            }
            continue;
        }
        if (quoted) {
            out += c;
            continue;
        }
        if (!m_Separator.empty()) {
            if (c == m_Separator[matched]) {
                if (++matched == m_Separator.size()) {
                    matched = 0;
                    break;
                }
                continue;
            }
            // With separator "ab", the text "xaab" gives back the first "a", then the second "a"
            // starts a fresh match that "b" completes, so the token is "xa".
            if (matched > 0) {
                giveBack();
                if (c == m_Separator[0]) {
                    if (++matched == m_Separator.size()) {
                        matched = 0;
                        break;
                    }
                    continue;
                }
            }
        }
        out += c;
    }
    giveBack();
    // A token that is exactly one space is kept, as a quoted " " would be.
    if (out != " ") Trim(out);
    return true;
}

// ----------------------------------------------------------- text helpers

bool IsBlankChar(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

void Trim(std::string& s) {
    size_t start = 0;
    while (start < s.size() && IsBlankChar(s[start])) ++start;
    size_t end = s.size();
    while (end > start && IsBlankChar(s[end - 1])) --end;
    s = s.substr(start, end - start);
}

// The runtime's tolower/toupper take the byte as unsigned char: letters
// above 127 (code-page text) must not be passed as negative values.
std::string& ToLower(std::string& s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::string& ToUpper(std::string& s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// Clamps the input so that rounding just past ±1 returns 0 or pi instead of NaN.
float SafeAcos(float x) {
    if (x > 1.0f) return std::acos(1.0f);
    if (x < -1.0f) return std::acos(-1.0f);
    return std::acos(x);
}

// Appends to out without clearing it; "a, b" gives "a" and "b".
void SplitList(const std::string& text, std::vector<std::string>& out) {
    CKStringSplitter splitter(text, ",", false);
    std::string token;
    while (splitter.NextToken(token)) out.push_back(token);
}

// ------------------------------------------------- key-and-value readers

namespace {
// The value of the next "key: value" line; empty when the line has none.
std::string ReadValue(CKParser& parser) {
    // Whatever line comes next is used, a section header included. "Width: 640" gives "640"; a
    // line without a colon gives an empty value.
    std::string line;
    parser.ReadLine(line);
    CKStringSplitter splitter(line, ":", true);
    std::string key, value;
    splitter.NextToken(key);
    splitter.NextToken(value);
    return value;
}
}  // namespace

// An empty or non-numeric value reads as 0, the same as a real 0.
int ReadValueInt(CKParser& parser) { return std::atoi(ReadValue(parser).c_str()); }

float ReadValueFloat(CKParser& parser) {
    return static_cast<float>(std::atof(ReadValue(parser).c_str()));
}

std::string ReadValueString(CKParser& parser) { return ReadValue(parser); }

// "10 20" gives (10, 20). With two spaces between them, y reads the empty token in between and
// becomes 0.
D3DXVECTOR2 ReadValuePoint(CKParser& parser) {
    CKStringSplitter splitter(ReadValue(parser), " ", true);
    std::string x, y;
    splitter.NextToken(x);
    splitter.NextToken(y);
    return D3DXVECTOR2(static_cast<float>(std::atof(x.c_str())),
                       static_cast<float>(std::atof(y.c_str())));
}
