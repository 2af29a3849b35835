// Channel-keyed queues of text commands that carry every event between
// subsystems.
#pragma once
#include <map>
#include <string>
#include <vector>

struct CommandRecord {
    std::string name;
    std::string param;
    int delay = 0;
};

// Scanning a channel: consumers may post to any channel, the one they are
// scanning included, while they scan it. The list object GetCommands
// returns never moves (a channel lives as long as the manager), and a post
// that has to grow a list's storage keeps the old storage alive until the
// end of the frame, so nothing a reader holds is invalidated by a post:
//
//   if (auto* list = g_CommandManager.GetCommands("window")) {
//       for (size_t i = 0; i < list->size(); ++i) {
//           const CommandRecord& rec = (*list)[i];   // stays readable
//           ... g_CommandManager.PostCommand("window", ...); ...
//       }
//   }
//
// An index loop that re-reads size() also sees the records posted during
// the scan; a range-for loop sees the records that existed when it began.
// Never keep the pointer, a reference or an iterator past Update().
class CKCommandManager {
public:
    CKCommandManager() = default;
    virtual ~CKCommandManager();

    // Appends {name, param, delay} to the channel, creating it on first post.
    void PostCommand(const std::string& channel, const std::string& name,
                     const std::string& param, int delay);

    // Null when the channel was never posted to; otherwise its live list,
    // which may be empty. The list object itself stays at its address for
    // the life of the manager; its records until the next Update.
    std::vector<CommandRecord>* GetCommands(const std::string& channel);

    // End of frame: delay > 0 ages by one, delay <= 0 is erased.
    void Update();

    // Forgets every channel (as if no command had ever been posted).
    void Clear();

private:
    std::map<std::string, std::vector<CommandRecord>> m_Channels;
    // Storage that a growing list left behind during this frame; readers
    // may still hold references into it.
    std::vector<std::vector<CommandRecord>> m_Retired;
};

extern CKCommandManager g_CommandManager;
