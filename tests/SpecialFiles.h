// What the tests put in place of a file the code opens (a named pipe, a
// UNIX socket), always inside the test's scratch folder, and the bound on a
// call that opens a named pipe: an open that blocks on one fails the test
// within seconds, with a message, instead of holding it until CTest's limit.
#pragma once
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace testfiles {

// Leaves a UNIX socket file at the path (relative to the scratch folder);
// false when it cannot.
inline bool MakeSocketFile(const std::filesystem::path& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string name = path.string();
    if (name.size() >= sizeof(address.sun_path)) return false;
    std::memcpy(address.sun_path, name.c_str(), name.size() + 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    const bool bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0;
    ::close(fd);  // the file stays, refusing connections
    return bound;
}

// While it lives, watches the named pipes given: when the code under test is
// still busy after the limit, the test fails with a message saying an open
// of them blocked, and the pipes' other ends are opened (and closed again)
// so that a blocked open returns and the test goes on to its own checks. A
// call still not back after a second limit ends the test program.
class PipeWatch {
public:
    explicit PipeWatch(std::vector<std::filesystem::path> pipes, std::chrono::seconds limit = std::chrono::seconds(20))
        : m_Limit(limit) {
        for (const auto& p : pipes) m_Pipes.push_back(std::filesystem::absolute(p).string());
        // A write into a pipe released this way meets no reader: an error,
        // not the end of the test program.
        std::signal(SIGPIPE, SIG_IGN);
        m_Thread = std::thread([this] { Watch(); });
    }
    ~PipeWatch() {
        {
            std::lock_guard<std::mutex> lock(m_Mutex);
            m_Done = true;
        }
        m_Wake.notify_all();
        m_Thread.join();
    }
    PipeWatch(const PipeWatch&) = delete;
    PipeWatch& operator=(const PipeWatch&) = delete;

private:
    void Watch() {
        std::unique_lock<std::mutex> lock(m_Mutex);
        if (m_Wake.wait_for(lock, m_Limit, [this] { return m_Done; })) return;
        ADD_FAILURE() << "an open of " << Names() << " blocked for " << m_Limit.count()
                      << " s; the pipe's other end was opened so that the test goes on";
        const auto giveUp = std::chrono::steady_clock::now() + m_Limit;
        do {
            Release();
            if (m_Wake.wait_for(lock, std::chrono::seconds(1), [this] { return m_Done; })) return;
        } while (std::chrono::steady_clock::now() < giveUp);
        std::fprintf(stderr, "the code under test is still blocked on %s; giving up\n", Names().c_str());
        std::_Exit(1);
    }
    // Opens each pipe's other end and closes it again: an open waiting for
    // it returns, and a read then finds the end of the data.
    void Release() const {
        for (const std::string& pipe : m_Pipes) {
            const int fd = ::open(pipe.c_str(), O_RDWR | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
            if (fd >= 0) ::close(fd);
        }
    }
    std::string Names() const {
        std::string names;
        for (const std::string& pipe : m_Pipes) names += (names.empty() ? "" : ", ") + pipe;
        return names;
    }

    std::vector<std::string> m_Pipes;
    std::chrono::seconds m_Limit;
    std::mutex m_Mutex;
    std::condition_variable m_Wake;
    bool m_Done = false;
    std::thread m_Thread;
};

}  // namespace testfiles
