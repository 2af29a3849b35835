#include "engine/core/KCommandManager.h"

#include <utility>

CKCommandManager g_CommandManager;

CKCommandManager::~CKCommandManager() { Clear(); }

void CKCommandManager::PostCommand(const std::string& channel, const std::string& name,
                                   const std::string& param, int delay) {
    // Copy first: name or param may live in the very list that grows below.
    CommandRecord record{name, param, delay};
    std::vector<CommandRecord>& list = m_Channels[channel];
    if (list.size() == list.capacity()) {
        // Grow into fresh storage and keep the old one alive until the end
        // of the frame, so references and iterators of a reader in the
        // middle of a scan still point at valid records.
        std::vector<CommandRecord> grown;
        grown.reserve(list.capacity() < 8 ? 8 : list.capacity() * 2);
        grown.insert(grown.end(), list.begin(), list.end());
        list.swap(grown);
        if (grown.capacity() > 0) m_Retired.push_back(std::move(grown));
    }
    list.push_back(std::move(record));
}

std::vector<CommandRecord>* CKCommandManager::GetCommands(const std::string& channel) {
    auto it = m_Channels.find(channel);
    return it == m_Channels.end() ? nullptr : &it->second;
}

void CKCommandManager::Update() {
    m_Retired.clear();
    for (auto& [channel, list] : m_Channels) {
        size_t out = 0;
        for (size_t i = 0; i < list.size(); ++i) {
            if (list[i].delay > 0) {
                --list[i].delay;
                if (out != i) list[out] = std::move(list[i]);
                ++out;
            }
        }
        list.erase(list.begin() + static_cast<std::ptrdiff_t>(out), list.end());
    }
}

void CKCommandManager::Clear() {
    m_Channels.clear();
    m_Retired.clear();
}
