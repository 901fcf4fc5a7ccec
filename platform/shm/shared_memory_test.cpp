/*
 * Follows a named object from creation through a second mapping to its removal, and checks the
 * mode and place of its backing file. Both tests use temporary runtime roots, so their names do
 * not meet those of other runs.
 */
#include "platform/shm/shared_memory.h"
#include "tests/support/temp_root.h"

#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

using namespace plat;

TEST(SharedMemory, CreateOpenSizeAndFreshAfterLastHolder) {
    vxtest::TempRuntimeRoot root;
    EXPECT_FALSE(SharedMemory::open("Local\\VX_IC_MAPPING_5", 4096));
    // Starts as true, so the false expected below must have been written by create.
    bool existed = true;
    auto a = SharedMemory::create("Local\\VX_IC_MAPPING_5", 4096, &existed);
    ASSERT_TRUE(a);
    EXPECT_FALSE(existed);
    // Six bytes include the terminating zero that the string comparison relies on.
    std::memcpy(a->data(), "hello", 6);
    auto b = SharedMemory::create("Local\\VX_IC_MAPPING_5", 4096, &existed);
    ASSERT_TRUE(b);
    EXPECT_TRUE(existed);
    EXPECT_STREQ(static_cast<const char*>(b->data()), "hello");
    EXPECT_FALSE(SharedMemory::open("Local\\VX_IC_MAPPING_5", 8192)); // larger than it is
    a.reset();
    b.reset();
    // Both holders are gone, so the name counts as new, and the first byte is 0 again instead of
    // 'h'.
    auto c = SharedMemory::create("Local\\VX_IC_MAPPING_5", 4096, &existed);
    ASSERT_TRUE(c);
    EXPECT_FALSE(existed);
    EXPECT_EQ(static_cast<const char*>(c->data())[0], 0);
}

TEST(SharedMemory, PrivateToTheUserAndKeyedByTheRuntimeRoot) {
    std::string first;
    {
        vxtest::TempRuntimeRoot root;
        auto m = SharedMemory::create("x", 4096);
        ASSERT_TRUE(m);
        // Taken while this root is in force, because the path depends on the current one.
        first = SharedMemory::systemName("x");
        EXPECT_EQ(std::filesystem::path(first).parent_path(), named::objectDir());
        int fd = ::open(first.c_str(), O_RDONLY);
        ASSERT_GE(fd, 0);
        struct stat st {};
        ASSERT_EQ(::fstat(fd, &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u);
        ::close(fd);
    }
    vxtest::TempRuntimeRoot other;
    EXPECT_NE(SharedMemory::systemName("x"), first);
    EXPECT_LT(::open(first.c_str(), O_RDONLY), 0); // removed with its last holder
}
