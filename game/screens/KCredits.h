// The high-score screen: the ten best scores and the number of unlocked
// levels, kept in the scrambled file Data\records.dat, shown in twenty
// text boxes, with a name typed into a new row after a game.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "engine/ui/KInterface.h"

struct HighScoreRecord {
    std::string name;
    int32_t score = 0;
};

bool RecordScoreGreater(HighScoreRecord a, HighScoreRecord b);

// The records file's path and its contents in memory.
extern const char* const kRecordsPath;
constexpr int kShownRecords = 10;
constexpr size_t kMaxTypedName = 16;
// The largest records file read: ten records take well under 1 KiB, so one
// far larger is no records file, and is refused before it is read.
constexpr uint32_t kMaxRecordsFileSize = 1u << 20;

// Reads the unscrambled bytes of a records file: the unlocked-level count
// (held to 1..kLevelCount) and every complete record (a negative score
// reads as 0). A record cut off by the end of the data is
// dropped; nothing is read past the end. False when the data cannot even
// hold the count (the caller then writes the default file).
bool ParseRecords(const uint8_t* data, uint32_t size, int32_t* unlockedLevels,
                  std::vector<HighScoreRecord>* records);

// Appends the ten rows of the default table (scores 1000 down to 100), named
// by the strings file's "player"; false (the names empty) when that text
// did not load.
bool DefaultRecords(std::vector<HighScoreRecord>* rows);

// Whether a typed character code joins the name: the letters A-Z and a-z
// (letters and digits above code 64) and the blank.
bool IsNameCharacter(int code);

class CKCredits : public CKInterface {
public:
    CKCredits();
    ~CKCredits() override;
    HRESULT Init() override;
    HRESULT Update(float dt) override;

    void SaveRecords();
    void ShowRecords();
    void AddRecord(const std::string& name, int score);
    // The score of the last (lowest) record; 0 for an empty table.
    int GetLowestScore() const;

    // Reads the records file into the table and g_UnlockedLevels, writing
    // the default content first when the file does not exist (after a
    // failed start-up the defaults are only shown, never written). A file
    // too short to hold even the level count is moved aside to
    // "<name>.damaged" first. A file that is there but cannot be read is
    // kept as it is: the defaults are shown and nothing is saved this run.
    void LoadRecords();
    // Whether SaveRecords leaves the file alone (it could not be read).
    bool KeepsRecordsFile() const { return m_KeepFile; }

    const std::vector<HighScoreRecord>& GetRecords() const { return m_Records; }
    int GetEditIndex() const { return m_EditIndex; }
    const std::string& GetTypedName() const { return m_TypedName; }

private:
    // Writes the default file; false when nothing may or could be written.
    bool WriteDefaultRecords();
    // How a read of the records file ended.
    enum class ReadResult { Read, Missing, Unreadable, Damaged };
    ReadResult ReadRecordsFile();
    // Renames a damaged file to "<name>.damaged"; false (logged) when it
    // cannot be, so that it is kept instead.
    bool MoveDamagedFile();

    float m_BlinkTimer = 0.0f;
    int32_t m_EditIndex = -1;
    std::vector<HighScoreRecord> m_Records;
    std::string m_TypedName;
    // The file could not be read: it is never written over this run.
    bool m_KeepFile = false;
};
