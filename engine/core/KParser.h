// Text parsing: the line reader, the tokenizer, the key-and-value readers of
// the game's data files and a few text utilities.
#pragma once
#include <cstdint>
#include <string>
#include <vector>
#include "platform/graphics/D3DX9Math.h"

// The text is reached through the plain pointer m_Buffer with its length m_Length, so the caller's
// buffer must stay valid for as long as the parser reads from it.
class CKParser {
public:
    CKParser(const char* buffer, uint32_t length);
    virtual ~CKParser();

    bool AdvanceLine();
    bool ReadLine(std::string& out);
    bool IsKeyLine() const { return m_KeyLine; }
    bool NextToken(std::string& out);
    int GetLineNumber() const { return m_LineCounter; }

private:
    const char* m_Buffer;
    uint32_t m_Length;
    uint32_t m_Cursor = 0;
    std::string m_Line;
    size_t m_TokenPos = 0;
    // Starts at 0 and is what GetLineNumber returns; m_BlockComment and m_KeyLine both start
    // false.
    int m_LineCounter = 0;
    bool m_BlockComment = false;
    bool m_KeyLine = false;
};

class CKStringSplitter {
public:
    CKStringSplitter(const std::string& text, const std::string& separator, bool quoteAware);
    virtual ~CKStringSplitter();
    bool NextToken(std::string& out);

private:
    std::string m_Text;
    std::string m_Separator;
    // Starts at 0, so the first NextToken call begins at the start of m_Text.
    size_t m_Position = 0;
    bool m_QuoteAware;
};

bool IsBlankChar(char c);
void Trim(std::string& s);
std::string& ToLower(std::string& s);
std::string& ToUpper(std::string& s);
float SafeAcos(float x);
void SplitList(const std::string& text, std::vector<std::string>& out);

// These take the parser by non-const reference, so reading a value may move the parser on.
int ReadValueInt(CKParser& parser);
float ReadValueFloat(CKParser& parser);
std::string ReadValueString(CKParser& parser);
D3DXVECTOR2 ReadValuePoint(CKParser& parser);
