#pragma once
// How often folders were opened for listing, from the kernel's own record:
// inotify reports each open of a watched folder (Linux only). Opens of the
// files inside are not counted, nor is a `stat` of the folder.

#ifdef __linux__

#include <sys/inotify.h>
#include <unistd.h>

#include <cstddef>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace testing_support {

class FolderOpens {
  public:
    explicit FolderOpens(const std::vector<std::filesystem::path>& folders)
        : m_fd(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
        for (const auto& folder : folders) {
            const int watch = m_fd < 0 ? -1 : inotify_add_watch(m_fd, folder.c_str(), IN_OPEN);
            if (watch < 0) m_failed = true;
            m_names[watch] = folder;
        }
    }
    ~FolderOpens() {
        if (m_fd >= 0) ::close(m_fd);
    }
    FolderOpens(const FolderOpens&) = delete;
    FolderOpens& operator=(const FolderOpens&) = delete;

    bool watching() const { return m_fd >= 0 && !m_failed; }

    // The opens of each watched folder since the last call; the kernel
    // queues them as the open happens, so nothing is waited for.
    std::map<std::filesystem::path, int> take() {
        std::map<std::filesystem::path, int> opens;
        for (const auto& [watch, folder] : m_names) opens[folder] = 0;
        alignas(inotify_event) char buffer[8192];
        for (;;) {
            const ssize_t n = m_fd < 0 ? -1 : ::read(m_fd, buffer, sizeof buffer);
            if (n <= 0) return opens;
            for (std::size_t at = 0; at < static_cast<std::size_t>(n);) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                // The folder itself carries no name; a file or folder inside
                // does.
                if ((event->mask & IN_OPEN) && (event->mask & IN_ISDIR) && event->len == 0) ++opens[m_names[event->wd]];
                at += sizeof(inotify_event) + event->len;
            }
        }
    }

  private:
    int m_fd;
    bool m_failed = false;
    std::map<int, std::filesystem::path> m_names;
};

}  // namespace testing_support

#endif
