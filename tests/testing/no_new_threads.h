#pragma once
// Linux only: while one lives, every thread the process makes asks for a
// stack larger than the address space, so the system refuses to make it
// (glibc's default attributes, which the threads of std::thread take). How
// a test reaches the path of a thread that cannot be made, with no stand-in
// for the thread library.

#ifdef __linux__
#include <pthread.h>

#include <cstddef>

namespace testing_support {

class NoNewThreads {
  public:
    NoNewThreads() {
        pthread_getattr_default_np(&m_kept);
        pthread_attr_t huge;
        pthread_attr_init(&huge);
        pthread_attr_setstacksize(&huge, std::size_t{1} << 50);
        m_refusing = pthread_setattr_default_np(&huge) == 0;
        pthread_attr_destroy(&huge);
    }
    ~NoNewThreads() {
        pthread_setattr_default_np(&m_kept);
        pthread_attr_destroy(&m_kept);
    }
    NoNewThreads(const NoNewThreads&) = delete;
    NoNewThreads& operator=(const NoNewThreads&) = delete;
    bool refusing() const { return m_refusing; }

  private:
    pthread_attr_t m_kept;
    bool m_refusing = false;
};

}  // namespace testing_support
#endif
