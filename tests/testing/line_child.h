#pragma once
// A helper process a test talks to through its standard streams: the test
// reads the child's first line (the child has done its first step then,
// e.g. taken a lock) and ends it by closing the child's input.

#include <sys/types.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace testing_support {

class LineChild {
  public:
    // Starts `arguments[0]` with the given arguments and the test's own
    // environment plus `extra_environment` ("NAME=value" entries).
    explicit LineChild(const std::vector<std::string>& arguments,
                       const std::vector<std::string>& extra_environment = {});
    ~LineChild();
    LineChild(const LineChild&) = delete;
    LineChild& operator=(const LineChild&) = delete;

    pid_t pid() const { return m_pid; }
    // The child's first line without its line feed, or "<nothing>" when it
    // ended without writing one.
    std::string first_line();
    // Closes the child's input and waits for it: its exit status, or -1
    // when it did not exit normally (or never started).
    int finish();

  private:
    pid_t m_pid = -1;
    FILE* m_out = nullptr;
    int m_in = -1;
};

}  // namespace testing_support
