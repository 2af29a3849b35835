// The records file on arbitrary bytes, as the front end uses it: the table
// and unlocked-level count the high-score screen loads, the lowest score
// the screen manager compares with, a new record and its name entry, and
// the file written after it, which reads back as the same table.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <vector>

#include "engine/core/KArchive.h"
#include "engine/core/KLog.h"
#include "game/play/KWorld.h"
#include "game/screens/KCredits.h"
#include "tests/TestFiles.h"

namespace {
bool Sane(const CKCredits& credits) {
    if (g_UnlockedLevels < 1 || g_UnlockedLevels > kLevelCount) return false;
    const std::vector<HighScoreRecord>& records = credits.GetRecords();
    for (size_t i = 0; i < records.size(); ++i) {
        if (records[i].score < 0) return false;
        if (i > 0 && records[i - 1].score < records[i].score) return false;
    }
    return credits.GetLowestScore() >= 0;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 16)) return 0;
    static const bool ready = [] {
        std::filesystem::create_directories("data");
        return true;
    }();
    (void)ready;
    ResetLog();
    std::vector<uint8_t> stored(data, data + size);
    Scramble(stored);
    testfiles::WriteFile("data/records.dat", std::string(stored.begin(), stored.end()));

    g_UnlockedLevels = 2;
    CKCredits credits;
    credits.LoadRecords();
    if (!Sane(credits)) __builtin_trap();
    // The score of no game never opens a name entry; a score above the
    // lowest opens one inside the table.
    const int lowest = credits.GetLowestScore();
    if (lowest < 99999) {
        credits.AddRecord("", lowest + 1);
        if (credits.GetEditIndex() < 0 || credits.GetEditIndex() >= static_cast<int>(credits.GetRecords().size()))
            __builtin_trap();
        if (!Sane(credits)) __builtin_trap();
    }
    credits.SaveRecords();
    CKCredits reread;
    reread.LoadRecords();
    const size_t shown = std::min<size_t>(credits.GetRecords().size(), kShownRecords);
    if (reread.GetRecords().size() != shown || !Sane(reread)) __builtin_trap();
    for (size_t i = 0; i < shown; ++i)
        if (reread.GetRecords()[i].score != credits.GetRecords()[i].score) __builtin_trap();
    return 0;
}
