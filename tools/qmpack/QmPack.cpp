/*
 * Builds and reads the game's packed archives from the command line. PackFolder walks a folder
 * depth first through a Packer, which appends directory records to one buffer and each file's
 * scrambled bytes to another. The output is a magic word, the directory length, the scrambled
 * directory, then the data area. ListArchive and ExtractFile read through the engine's global
 * archive list, mounting the archive and unmounting it before they return.
 */
#include "tools/qmpack/QmPack.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>

#include "engine/core/KArchive.h"
#include "engine/core/KFile.h"

namespace fs = std::filesystem;

namespace qmpack {

namespace {

// Appends v as four little-endian bytes, low byte first, so 0x01020304 becomes 04 03 02 01; every
// length, offset and count in the archive is written this way.
void PutU32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// The pointer may be null, and then the message is dropped.
void SetError(std::string* error, const std::string& text) {
    if (error) *error = text;
}

// Gathers the archive body during one recursive walk; error holds the message of the failure that
// stopped it.
struct Packer {
    fs::path skip;  // the archive being written, when it lies inside the folder
    std::vector<uint8_t> directory;
    std::vector<uint8_t> data;  // the file area, each file scrambled on its own
    std::string error;

    // A name record is its byte length as a u32 followed by the bytes, with no terminator.
    bool AddName(const std::string& name) {
        if (name.size() > 0xffffffffu) return false;
        PutU32(directory, static_cast<uint32_t>(name.size()));
        directory.insert(directory.end(), name.begin(), name.end());
        return true;
    }

    // Emits a folder record and then its children's records, so the directory is a pre-order
    // listing in which a folder's child count says how many records follow for it. The root has
    // depth 0, and past kArchiveMaxDepth the walk fails.
    bool AddFolder(const fs::path& folder, const std::string& name, int depth) {
        if (depth > kArchiveMaxDepth) {
            error = "folders nested too deep at " + folder.string();
            return false;
        }
        std::vector<fs::directory_entry> children;
        std::error_code ec;
        // Entries that are neither folders nor regular files are dropped, as is the skipped
        // archive, so the stored count matches the records emitted below.
        for (const auto& e : fs::directory_iterator(folder, ec)) {
            if (e.is_directory() || (e.is_regular_file() && !IsSkipped(e.path())))
                children.push_back(e);
        }
        if (ec) {
            error = "cannot list " + folder.string() + ": " + ec.message();
            return false;
        }
        // Byte-wise name order, so uppercase names come before lowercase ones and packing the same
        // tree twice gives the same directory.
        std::sort(children.begin(), children.end(),
                  [](const fs::directory_entry& a, const fs::directory_entry& b) {
                      return a.path().filename().string() < b.path().filename().string();
                  });
        AddName(name);
        PutU32(directory, 0xffffffffu);  // a negative offset marks a folder
        PutU32(directory, 0);
        PutU32(directory, static_cast<uint32_t>(children.size()));
        for (const auto& c : children) {
            std::string childName = c.path().filename().string();
            bool ok = c.is_directory() ? AddFolder(c.path(), childName, depth + 1)
                                       : AddFile(c.path(), childName);
            if (!ok) return false;
        }
        return true;
    }

    // Reads the whole file into memory, records its offset in the data area and its length, then
    // appends its scrambled bytes.
    bool AddFile(const fs::path& file, const std::string& name) {
        std::ifstream in(file, std::ios::binary);
        if (!in) {
            error = "cannot read " + file.string();
            return false;
        }
        std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                   std::istreambuf_iterator<char>());
        // Keeps the data area at most 0x7fffffff bytes, so no offset can equal the 0xffffffff
        // folder marker; with 0x7ffffff0 bytes stored, a 0x20-byte file is refused, since only 0xf
        // bytes remain.
        if (data.size() > 0x7fffffffu || bytes.size() > 0x7fffffffu - data.size()) {
            error = "the archive would exceed 2 GiB";
            return false;
        }
        AddName(name);
        PutU32(directory, static_cast<uint32_t>(data.size()));
        PutU32(directory, static_cast<uint32_t>(bytes.size()));
        PutU32(directory, 0);
        Scramble(bytes);
        data.insert(data.end(), bytes.begin(), bytes.end());
        return true;
    }

    // fs::equivalent compares the files themselves, so any spelling of the output path matches; an
    // error, such as a path that does not exist, counts as not skipped.
    bool IsSkipped(const fs::path& p) const {
        std::error_code ec;
        return !skip.empty() && fs::equivalent(p, skip, ec);
    }
};

}  // namespace

bool PackFolder(const std::string& folder, const std::string& outPath, std::string* error) {
    std::error_code ec;
    fs::path root(folder);
    if (!fs::is_directory(root, ec)) {
        SetError(error, folder + " is not a folder");
        return false;
    }
    // The root entry is the folder's own name, also for "data/" or ".".
    fs::path canonical = fs::weakly_canonical(root, ec);
    // weakly_canonical turns "." or a trailing slash into a real last component; if that still has
    // no name, the name as given is used.
    std::string rootName = canonical.filename().string();
    if (rootName.empty()) rootName = root.filename().string();

    Packer packer;
    // When outPath does not exist yet, skip stays empty and nothing is excluded.
    if (fs::exists(outPath, ec)) packer.skip = fs::path(outPath);
    if (!packer.AddFolder(root, rootName, 0)) {
        SetError(error, packer.error);
        return false;
    }

    std::vector<uint8_t> out;
    PutU32(out, kArchiveMagic);
    // The length is taken before the directory is scrambled in place.
    PutU32(out, static_cast<uint32_t>(packer.directory.size()));
    Scramble(packer.directory);
    out.insert(out.end(), packer.directory.begin(), packer.directory.end());
    out.insert(out.end(), packer.data.begin(), packer.data.end());

    // Written beside the target first, so a failed pack leaves no half archive
    // and the archive never packs itself.
    std::string temp = outPath + ".part";
    {
        std::ofstream f(temp, std::ios::binary | std::ios::trunc);
        if (!f) {
            SetError(error, "cannot create " + outPath);
            return false;
        }
        f.write(reinterpret_cast<const char*>(out.data()), static_cast<std::streamsize>(out.size()));
        if (!f) {
            SetError(error, "cannot write " + outPath);
            fs::remove(temp, ec);
            return false;
        }
    }
    // On failure the temporary file is removed.
    fs::rename(temp, outPath, ec);
    if (ec) {
        SetError(error, "cannot write " + outPath + ": " + ec.message());
        fs::remove(temp, ec);
        return false;
    }
    return true;
}

bool ListArchive(const std::string& archivePath, std::vector<ListedFile>& out, std::string* error) {
    // Unmounts everything first so element 0 of g_Archives is this archive, and unmounts again on
    // every exit path.
    UnmountArchives();
    if (FAILED(MountArchive(archivePath, 0))) {
        SetError(error, "cannot read game archive " + archivePath);
        UnmountArchives();
        return false;
    }
    out.clear();
    for (const auto& [path, entry] : g_Archives.at(0).files) out.push_back({path, entry.size});
    UnmountArchives();
    return true;
}

bool ExtractFile(const std::string& archivePath, const std::string& path,
                 const std::string& outFile, std::string* error) {
    UnmountArchives();
    if (FAILED(MountArchive(archivePath, 0))) {
        SetError(error, "cannot read game archive " + archivePath);
        UnmountArchives();
        return false;
    }
    // The archive is unmounted right after loading and before the error check, so no failure
    // leaves it mounted; the reader's bytes are written out afterwards.
    CKFileReader reader(path, false);
    HRESULT hr = reader.LoadPacked();
    UnmountArchives();
    if (FAILED(hr)) {
        SetError(error, path + " is not in " + archivePath);
        return false;
    }
    std::ofstream f(outFile, std::ios::binary | std::ios::trunc);
    if (!f) {
        SetError(error, "cannot create " + outFile);
        return false;
    }
    // A zero-size entry leaves outFile created but empty.
    if (reader.GetSize() > 0)
        f.write(reinterpret_cast<const char*>(reader.GetData()), reader.GetSize());
    if (!f) {
        SetError(error, "cannot write " + outFile);
        return false;
    }
    return true;
}

bool ScrambleFile(const std::string& inFile, const std::string& outFile, std::string* error) {
    std::ifstream in(inFile, std::ios::binary);
    if (!in) {
        SetError(error, "cannot read " + inFile);
        return false;
    }
    std::vector<uint8_t> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The whole file is scrambled as one buffer, whereas PackFolder scrambles the directory and
    // each file on its own.
    Scramble(data);
    std::ofstream out(outFile, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
    if (!out) {
        SetError(error, "cannot write " + outFile);
        return false;
    }
    return true;
}

// Each subcommand needs exactly its argument count; anything else prints usage and returns 2, and
// a failed command prints its message and returns 1.
int Run(int argc, char** argv) {
    const char* usage =
        "usage: qmpack pack <folder> <out.dat>\n"
        "       qmpack list <archive>\n"
        "       qmpack extract <archive> <path> <outfile>\n"
        "       qmpack scramble <infile> <outfile>\n";
    std::string cmd = argc > 1 ? argv[1] : "";
    std::string error;
    if (cmd == "pack" && argc == 4) {
        if (!PackFolder(argv[2], argv[3], &error)) {
            std::cerr << "qmpack: " << error << "\n";
            return 1;
        }
        return 0;
    }
    if (cmd == "list" && argc == 3) {
        std::vector<ListedFile> files;
        if (!ListArchive(argv[2], files, &error)) {
            std::cerr << "qmpack: " << error << "\n";
            return 1;
        }
        for (const ListedFile& f : files) std::cout << f.size << "\t" << f.path << "\n";
        return 0;
    }
    if (cmd == "extract" && argc == 5) {
        if (!ExtractFile(argv[2], argv[3], argv[4], &error)) {
            std::cerr << "qmpack: " << error << "\n";
            return 1;
        }
        return 0;
    }
    if (cmd == "scramble" && argc == 4) {
        if (!ScrambleFile(argv[2], argv[3], &error)) {
            std::cerr << "qmpack: " << error << "\n";
            return 1;
        }
        return 0;
    }
    std::cerr << usage;
    return 2;
}

}  // namespace qmpack
