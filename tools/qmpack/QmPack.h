// Game-archive authoring: packing a folder, listing and extracting.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace qmpack {

// Packs `folder` (its own name becomes the root entry, so packing "data"
// gives the keys "data\...") into the archive `outPath`. Files and folders
// are stored in name order; a file equal to `outPath` is left out. False
// with a message in *error on failure.
bool PackFolder(const std::string& folder, const std::string& outPath, std::string* error);

struct ListedFile {
    std::string path;  // the lookup key, lower case, "\" between folders
    uint32_t size = 0;
};

// The files of one archive, read by the engine's own mounting code.
bool ListArchive(const std::string& archivePath, std::vector<ListedFile>& out,
                 std::string* error);

// Writes the archive entry `path` (any case, "\" or "/") to `outFile`,
// read through the engine's reader.
bool ExtractFile(const std::string& archivePath, const std::string& path,
                 const std::string& outFile, std::string* error);

// Writes `inFile` scrambled as the game stores its own files (the high-score
// file Data\records.dat) to `outFile`.
bool ScrambleFile(const std::string& inFile, const std::string& outFile, std::string* error);

// The command line: "pack <folder> <out.dat>", "list <archive>",
// "extract <archive> <path> <outfile>", "scramble <infile> <outfile>".
// Returns the process exit code.
int Run(int argc, char** argv);

}  // namespace qmpack
