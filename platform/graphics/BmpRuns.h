// The run-length pixel data of 4- and 8-bit Windows bitmaps (compression 2
// and 1), the form ImageMagick and Paint write palette pictures in by
// default. stb_image does not read it, so the BMP row reads it here.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Reads the runs of a width x height picture of 4 or 8 bits a pixel: its
// palette indices, rows in the order the file stores them, into indices
// when given (otherwise only checks, keeping nothing). Pixels the data
// skips over keep index 0, and pixels of a run past the end of its row are
// dropped (writers pad a row's runs to its stride). False with the reason
// when a run or skip goes past the picture, or the data ends before its
// end-of-picture mark.
bool ReadBmpRuns(const uint8_t* data, size_t size, int width, int height, int bits, std::vector<uint8_t>* indices,
                 std::string& why);
