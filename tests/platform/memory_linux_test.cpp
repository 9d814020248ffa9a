// Window-sized buffers: blocks of their own in huge pages, and given back.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <optional>
#include <string>

#include "platform/memory.h"

namespace platform {
namespace {

// Checks that allocate_large_buffer gives a request of at least one huge page an aligned block of
// its own, rounded up to whole huge pages, and serves smaller requests with a deleter whose mapped
// size is 0. The kernel's listing in /proc/self/smaps, searched by start address, confirms the
// block's extent and flags while the buffer lives and its absence after reset.
struct Mapping {
    std::uintptr_t begin = 0, end = 0;
    std::string flags;  // the VmFlags line
};

// The mapping that starts at `address`, from /proc/self/smaps.
std::optional<Mapping> mapping_at(const void* address) {
    std::ifstream smaps("/proc/self/smaps");
    std::string line;
    std::optional<Mapping> found;
    while (std::getline(smaps, line)) {
        // A mapping's first line is "begin-end perms ...", its others "Name: value".
        unsigned long long begin = 0, end = 0;
        if (std::sscanf(line.c_str(), "%llx-%llx", &begin, &end) == 2) {
            // The next header line ends the wanted entry, so its flags have been stored by now;
            // the return after the loop serves a mapping listed last.
            if (found) return found;
            // Only an exact start matches: a block that lay inside a larger mapping would count as
            // not found.
            if (begin == reinterpret_cast<std::uintptr_t>(address)) found = Mapping{begin, end, {}};
        } else if (found && line.rfind("VmFlags:", 0) == 0) {
            found->flags = line;
        }
    }
    return found;
}

TEST(PlatformMemory, WindowSizedBuffersAreHugePageBlocksOfTheirOwnAndGoBack) {
    struct Case {
        std::size_t size, mapped;
    };
    // The sizes cover an exact fit and rounding up: 1020 * 690 * 4 is 2,815,200 bytes and must
    // take two huge pages, and one byte past three pages takes a fourth.
    const Case cases[] = {
        {kHugePageBytes, kHugePageBytes},
        {std::size_t{1020} * 690 * 4, 2 * kHugePageBytes},  // a window's frame
        {3 * kHugePageBytes + 1, 4 * kHugePageBytes},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        for (BufferStart start : {BufferStart::Zeroed, BufferStart::Undefined}) {
            LargeBuffer buffer = allocate_large_buffer(c.size, start);
            ASSERT_TRUE(buffer);
            const std::uint8_t* address = buffer.get();
            EXPECT_EQ(reinterpret_cast<std::uintptr_t>(address) % kHugePageBytes, 0u);
            EXPECT_EQ(buffer.get_deleter().mapped, c.mapped);
            if (start == BufferStart::Zeroed) {
                // This must run before the fill below, which overwrites every byte.
                EXPECT_TRUE(std::all_of(address, address + c.size, [](std::uint8_t b) { return b == 0; }));
            }
            prefault({buffer.get(), c.size});
            std::fill(buffer.get(), buffer.get() + c.size, std::uint8_t{0x5a});

            const auto mapping = mapping_at(address);
            ASSERT_TRUE(mapping) << "no mapping of its own";
            EXPECT_EQ(mapping->end - mapping->begin, c.mapped);
            // The added space lets the flag match even at the end of the line, while the spaces
            // around it rule out a match inside another word.
            EXPECT_NE((mapping->flags + " ").find(" hg "), std::string::npos) << mapping->flags;

            buffer.reset();
            // After the reset the address serves only as a number to look up and is not read
            // through.
            EXPECT_FALSE(mapping_at(address)) << "the block was not given back";
        }
    }
}

TEST(PlatformMemory, SmallerBuffersComeFromTheAllocator) {
    // The last size is the largest one below the mapping limit, one byte short of the first case
    // above.
    for (std::size_t size : {std::size_t{1}, std::size_t{4096} * 10, kHugePageBytes - 1}) {
        LargeBuffer zeroed = allocate_large_buffer(size, BufferStart::Zeroed);
        ASSERT_TRUE(zeroed) << size;
        EXPECT_EQ(zeroed.get_deleter().mapped, 0u) << size;
        EXPECT_TRUE(std::all_of(zeroed.get(), zeroed.get() + size, [](std::uint8_t b) { return b == 0; })) << size;
        LargeBuffer undefined = allocate_large_buffer(size, BufferStart::Undefined);
        ASSERT_TRUE(undefined) << size;
        EXPECT_EQ(undefined.get_deleter().mapped, 0u) << size;
    }
}

}  // namespace
}  // namespace platform
