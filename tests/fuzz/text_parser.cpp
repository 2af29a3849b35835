// The text path of every data file: lines, tokens, splitters and the
// key-and-value readers over any bytes.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/KParser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const char* text = reinterpret_cast<const char*>(data);
    {
        CKParser parser(text, static_cast<uint32_t>(size));
        std::string line, token;
        int guard = 0;
        // The guard stops after 100000 lines, so input that keeps yielding lines cannot hang a
        // run.
        while (parser.ReadLine(line) && ++guard < 100000) {
            ToLower(line);
            ToUpper(line);
            // Every line is split on single and two-character separators, each with and without
            // quote handling.
            for (const char* sep : {" ", ":", ";", "=", ",", "^", "::"}) {
                for (bool quotes : {false, true}) {
                    CKStringSplitter splitter(line, sep, quotes);
                    int n = 0;
                    while (splitter.NextToken(token) && ++n < 100000) {
                    }
                }
            }
            std::vector<std::string> parts;
            SplitList(line, parts);
            // The parser's own tokens are drained until NextToken returns false.
            while (parser.NextToken(token)) {
            }
        }
    }
    {
        // A fresh parser starts the value readers at the first byte, apart from the line pass;
        // eight rounds of four readers walk on as far as the bytes allow.
        CKParser parser(text, static_cast<uint32_t>(size));
        for (int i = 0; i < 8; ++i) {
            ReadValueInt(parser);
            ReadValueFloat(parser);
            ReadValueString(parser);
            ReadValuePoint(parser);
        }
    }
    if (size >= 4) {
        float x;
        // The first four bytes give SafeAcos any float bit pattern, NaN, infinities and values
        // outside minus one to one included; memcpy avoids an unaligned read.
        __builtin_memcpy(&x, data, 4);
        SafeAcos(x);
    }
    return 0;
}
