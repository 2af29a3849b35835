/*
 * Loads, shows, edits and saves the high-score table and the unlocked-level count. LoadRecords
 * reads the records file through ReadRecordsFile and ParseRecords. It moves a damaged file aside
 * and writes then re-reads the defaults when no file exists; otherwise it shows defaults for this
 * run only. The table is sorted highest first and written into the saveN and recN text boxes.
 * AddRecord inserts a new score and starts a name entry, which Update feeds from typed keys until
 * Enter or Esc stores the name and SaveRecords writes the file; m_KeepFile and g_StartUpFailed
 * keep SaveRecords from writing.
 */
#include "game/screens/KCredits.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "engine/core/KApp.h"
#include "engine/core/KCommandManager.h"
#include "engine/core/KFile.h"
#include "engine/core/KLog.h"
#include "engine/loader/KLoader.h"
#include "engine/ui/KTextBox.h"
#include "game/play/KWorld.h"
#include "game/screens/KScreenFile.h"
#include "platform/system/Win32File.h"
#include "platform/system/Win32Window.h"

const char* const kRecordsPath = "Data\\records.dat";

namespace {
constexpr int kDefaultUnlockedLevels = 2;
constexpr int kKeyBackspace = 8;
constexpr int kKeyEnter = 13;
constexpr int kKeyEscape = 27;
constexpr int kKeyBlank = 32;

// Little-endian: the bytes 01 02 00 00 give 513, and the cast keeps the top bit as the sign, so FF
// FF FF FF gives -1.
int32_t ReadInt32(const uint8_t* p) {
    uint32_t v = static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
                 (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
    return static_cast<int32_t>(v);
}

void SetBoxText(CKInterface* screen, const std::string& name, const std::string& text) {
    // A window the screen file lacks, or one that is not a text box, is skipped silently.
    if (auto* box = dynamic_cast<CKTextBox*>(screen->GetWindow(name))) box->SetText(text);
}
}  // namespace

// Descending order, so the back of a sorted table holds its lowest score.
bool RecordScoreGreater(HighScoreRecord a, HighScoreRecord b) { return a.score > b.score; }

bool ParseRecords(const uint8_t* data, uint32_t size, int32_t* unlockedLevels,
                  std::vector<HighScoreRecord>* records) {
    if (!data || size < 4) return false;
    // Damaged or foreign bytes must neither open levels that do not exist
    // nor lock the first one.
    *unlockedLevels = std::clamp(ReadInt32(data), 1, kLevelCount);
    uint32_t pos = 4;
    // Each record is a 4-byte name length, that many name bytes and a 4-byte score. With 17 bytes:
    // the count is at 0, a length of 5 at 4, the name at 8 to 12 and the score at 13 to 16; pos
    // ends at 17 and the loop stops.
    while (pos < size) {
        if (size - pos < 4) break;
        // A negative length becomes a huge unsigned value, fails the bound check below and ends
        // the read.
        const uint32_t length = static_cast<uint32_t>(ReadInt32(data + pos));
        pos += 4;
        // The name and the score must both lie inside the data.
        if (length > size - pos || size - pos - length < 4) break;
        const char* start = reinterpret_cast<const char*>(data + pos);
        // The name stops at its first zero byte, if there is one, so a stored terminator is not
        // kept; a length of 0 reads no bytes.
        const void* zero = length ? std::memchr(start, 0, length) : nullptr;
        const size_t textLength = zero ? static_cast<size_t>(static_cast<const char*>(zero) - start) : length;
        HighScoreRecord record;
        record.name.assign(start, textLength);
        pos += length;
        // A score below zero was never made: it would start a name entry
        // for the score 0.
        record.score = std::max(ReadInt32(data + pos), 0);
        pos += 4;
        records->push_back(std::move(record));
    }
    // True even when no record followed the count; the records read before a cut-off one are kept.
    return true;
}

bool DefaultRecords(std::vector<HighScoreRecord>* rows) {
    const auto player = g_StringTable.find("player");
    const bool named = player != g_StringTable.end();
    // Ten rows, 1000 down to 100 in steps of 100; they are appended even when the text is missing,
    // with empty names.
    for (int score = 1000; score >= 100; score -= 100)
        rows->push_back(HighScoreRecord{named ? player->second : std::string(), score});
    return named;
}

bool IsNameCharacter(int code) {
    // Only the low byte counts: 321 is treated as 65.
    const auto c = static_cast<signed char>(code & 0xFF);
    // Codes above 127 are negative here and never reach the classifier.
    if (c > 64 && IsCharAlphaNumericA(static_cast<char>(c))) return true;
    return c == kKeyBlank;
}

CKCredits::CKCredits() = default;
CKCredits::~CKCredits() = default;

// The screen file is loaded first so that ShowRecords finds its text boxes when LoadRecords calls
// it.
HRESULT CKCredits::Init() {
    screens::LoadScreenFile(this, "credits.int");
    SetCursor("normal");
    LoadRecords();
    return S_OK;
}

CKCredits::ReadResult CKCredits::ReadRecordsFile() {
    CKFileReader reader(kRecordsPath, true);
    reader.SetMaxSize(kMaxRecordsFileSize);
    const HRESULT hr = reader.Load();
    // E_FAIL from Load is taken to mean there is no file; any other failure code means a file that
    // exists but cannot be read.
    if (hr == E_FAIL) return ReadResult::Missing;
    if (FAILED(hr)) return ReadResult::Unreadable;
    int32_t unlocked = 0;
    std::vector<HighScoreRecord> records;
    // Only a successful parse changes g_UnlockedLevels and the table; every other result leaves
    // both as they were.
    if (!ParseRecords(reader.GetData(), reader.GetSize(), &unlocked, &records)) return ReadResult::Damaged;
    g_UnlockedLevels = unlocked;
    m_Records = std::move(records);
    return ReadResult::Read;
}

bool CKCredits::MoveDamagedFile() {
    const std::string from = MapPath(kRecordsPath);
    const std::string to = from + ".damaged";
    if (std::rename(from.c_str(), to.c_str()) == 0) {
        Log("%s cannot be read as records: moved to %s\n", kRecordsPath, to.c_str());
        return true;
    }
    // Not a loose file (an archive's copy): nothing to move.
    if (PlatformFileMissing(errno)) return true;
    Log("Can't move the damaged %s aside: %s\n", kRecordsPath, PlatformFileErrorText(errno));
    return false;
}

bool CKCredits::WriteDefaultRecords() {
    // A start that failed, or strings that never loaded, would store a
    // table of nameless rows that then stays for good.
    std::vector<HighScoreRecord> rows;
    // Missing text or a failed start-up returns false with nothing written, and LoadRecords then
    // shows the defaults for this run.
    if (!DefaultRecords(&rows) || g_StartUpFailed) return false;
    CKFileWriter writer(kRecordsPath, true);
    writer.WriteInt(kDefaultUnlockedLevels);
    for (const HighScoreRecord& row : rows) {
        writer.WriteString(row.name);
        writer.WriteInt(row.score);
    }
    // A failed save returns false, so LoadRecords shows the defaults instead of reading the file
    // back.
    return SUCCEEDED(writer.Save());
}

void CKCredits::LoadRecords() {
    // Both are reset, so a later call starts from an empty table and lets saving resume.
    m_Records.clear();
    m_KeepFile = false;
    ReadResult read = ReadRecordsFile();
    // After a failed start-up nothing is written, nor moved.
    if (read == ReadResult::Damaged)
        read = (g_StartUpFailed || MoveDamagedFile()) ? ReadResult::Missing : ReadResult::Unreadable;
    // A moved or absent file gets the default file written and then read back, so the table shown
    // is the one on disk; the result of that second read decides what follows.
    if (read == ReadResult::Missing && WriteDefaultRecords()) read = ReadRecordsFile();
    if (read == ReadResult::Unreadable) {
        // What the player earned is in that file: it is not written over.
        m_KeepFile = true;
        Log("The records in %s are not shown or saved this run\n", kRecordsPath);
    }
    if (read != ReadResult::Read) {
        // Shown for this run only.
        g_UnlockedLevels = kDefaultUnlockedLevels;
        m_Records.clear();
        DefaultRecords(&m_Records);
    }
    // Rows are sorted whatever order the file held them in, which also puts the lowest last for
    // GetLowestScore.
    std::sort(m_Records.begin(), m_Records.end(), RecordScoreGreater);
    ShowRecords();
}

void CKCredits::SaveRecords() {
    // Nothing is written after a failed start-up or while the file on disk could not be read; the
    // result of Save is not checked.
    if (g_StartUpFailed || m_KeepFile) return;
    CKFileWriter writer(kRecordsPath, true);
    writer.WriteInt(g_UnlockedLevels);
    // At most kShownRecords rows are written; any extra rows read from the file are dropped.
    const size_t count = std::min(m_Records.size(), static_cast<size_t>(kShownRecords));
    for (size_t i = 0; i < count; ++i) {
        writer.WriteString(m_Records[i].name);
        writer.WriteInt(m_Records[i].score);
    }
    writer.Save();
}

void CKCredits::ShowRecords() {
    // Boxes for rows past the table's end keep whatever text they had.
    const size_t count = std::min(m_Records.size(), static_cast<size_t>(kShownRecords));
    for (size_t i = 0; i < count; ++i) {
        const int row = static_cast<int>(i) + 1;
        char key[16];
        char text[64];
        // Row 3 holding Ann with 750 puts "03. Ann" into save3 and "00750" into rec3.
        std::snprintf(key, sizeof(key), "save%d", row);
        std::snprintf(text, sizeof(text), "%02d. ", row);
        SetBoxText(this, key, text + m_Records[i].name);
        std::snprintf(key, sizeof(key), "rec%d", row);
        std::snprintf(text, sizeof(text), "%05d", m_Records[i].score);
        SetBoxText(this, key, text);
    }
}

// Called with an empty name for a new score. The table is re-sorted and cut back to ten rows, and
// the first row that matches both the name and the score becomes the edited one.
void CKCredits::AddRecord(const std::string& name, int score) {
    m_Records.push_back(HighScoreRecord{name, score});
    std::sort(m_Records.begin(), m_Records.end(), RecordScoreGreater);
    // Only one row is pushed, so one pop keeps the cap. The row removed is the lowest, which may
    // be the new one; the search then finds nothing unless another row matches, and no entry
    // starts.
    if (m_Records.size() > static_cast<size_t>(kShownRecords)) m_Records.pop_back();
    m_EditIndex = -1;
    for (size_t i = 0; i < m_Records.size(); ++i) {
        if (m_Records[i].name == name && m_Records[i].score == score) {
            m_EditIndex = static_cast<int32_t>(i);
            m_TypedName.clear();
            // The mouse cursor is hidden while a name is typed.
            SetCursor("hidden");
            break;
        }
    }
    ShowRecords();
}

int CKCredits::GetLowestScore() const { return m_Records.empty() ? 0 : m_Records.back().score; }

HRESULT CKCredits::Update(float dt) {
    if (!IsVisible()) return S_OK;
    // A name entry is under way only while the edit index points into the table.
    if (m_EditIndex >= 0 && static_cast<size_t>(m_EditIndex) < m_Records.size()) {
        m_BlinkTimer += dt;
        // The timer cycles through one second; the cursor shows during its first half.
        if (m_BlinkTimer > 1.0f) m_BlinkTimer = 0.0f;
        bool ended = false;
        // Typing waits until the screen is unlocked (it fades in locked):
        // keys hit before it was clear, Esc and Enter among them, are not
        // meant for the name.
        std::vector<CommandRecord>* keys = IsLocked() ? nullptr : g_CommandManager.GetCommands("interface");
        if (keys) {
            // Several keys may come in one frame and are applied in order; characters past
            // kMaxTypedName are dropped.
            for (size_t i = 0; i < keys->size(); ++i) {
                if ((*keys)[i].name != "key") continue;
                const int code = screens::ParseInt((*keys)[i].param) & 0xFF;
                const auto c = static_cast<signed char>(code);
                if (IsNameCharacter(code)) {
                    if (m_TypedName.size() < kMaxTypedName) m_TypedName.push_back(static_cast<char>(c));
                } else if (c == kKeyBackspace) {
                    if (!m_TypedName.empty()) m_TypedName.pop_back();
                } else if (c == kKeyEnter || c == kKeyEscape) {
                    ended = true;
                }
            }
        }
        const int row = m_EditIndex + 1;
        char key[16];
        char prefix[16];
        std::snprintf(key, sizeof(key), "save%d", row);
        std::snprintf(prefix, sizeof(prefix), "%02d. ", row);
        // The frame that ends the entry draws no cursor, so the stored row shows plainly.
        const char* cursor = (m_BlinkTimer < 0.5f && !ended) ? "_" : "";
        SetBoxText(this, key, prefix + m_TypedName + cursor);
        if (ended) {
            // The index is cleared as the name is stored, so later frames type nothing into the
            // row.
            m_Records[static_cast<size_t>(m_EditIndex)].name = m_TypedName;
            m_EditIndex = -1;
            SaveRecords();
            SetCursor("normal");
        }
    }
    HRESULT hr = CKInterface::Update(dt);
    if (FAILED(hr)) {
        LogDXError(".\\KCredits", 225, hr);
        return hr;
    }
    // Releasing the mouse over the menu window goes back to the main menu, passing the cursor
    // position on to that screen.
    screens::ForEachMouseUp([this](const std::string& window) {
        if (window == "menu")
            g_CommandManager.PostCommand("change_interface", "main_menu", screens::MousePositionText(this), 0);
    });
    return hr;
}
