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

class CKCommandManager {
public:
    CKCommandManager() = default;
    virtual ~CKCommandManager();

    // Appends {name, param, delay} to the channel, creating it on first post.
    void PostCommand(const std::string& channel, const std::string& name,
                     const std::string& param, int delay);

    // Null when the channel was never posted to; otherwise its live list,
    // which may be empty. Valid until the next post to that channel or the
    // next Update.
    std::vector<CommandRecord>* GetCommands(const std::string& channel);

    // End of frame: delay > 0 ages by one, delay <= 0 is erased.
    void Update();

private:
    std::map<std::string, std::vector<CommandRecord>> m_Channels;
};

extern CKCommandManager g_CommandManager;
