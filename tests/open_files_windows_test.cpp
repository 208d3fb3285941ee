// The configuration opens while another program holds it open for writing,
// as on DOS with the deny-none sharing mode.
#include "open_files.hpp"

#include <gtest/gtest.h>

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <cstdio>
#include <string>

namespace
{

TEST(open_files, config_opens_while_a_writer_holds_it)
{
    const char *name = "shared-config.tmp";
    // The later open has to share writing, since this handle has write access, or Windows refuses
    // it.
    HANDLE writer = CreateFileA(name, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(writer, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    ASSERT_TRUE(WriteFile(writer, "site a 1:1/1\r\n", 14, &written, nullptr));

    std::FILE *input = open_input(name);
    ASSERT_NE(input, nullptr) << "refused while the writer has it open";
    char bytes[32] = {};
    // 14 counts the carriage return, so the file must be read without line end translation.
    EXPECT_EQ(std::fread(bytes, 1, sizeof bytes, input), 14u);
    EXPECT_EQ(std::string(bytes), "site a 1:1/1\r\n");
    EXPECT_TRUE(is_same_file(input, name));
    EXPECT_FALSE(is_same_file(input, "no-such-file.tmp"));

    // Both handles close before the delete: the writer does not share deletion, so the file could
    // not go while it is open.
    std::fclose(input);
    CloseHandle(writer);
    DeleteFileA(name);
}

} // namespace
