// The Win32 file calls: the configuration is shared with its writers, and
// the node map replaces the earlier one whole or not at all.
#include "system.hpp"

#include <gtest/gtest.h>

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <fstream>
#include <sstream>
#include <string>

namespace
{

std::string contents(const char *name)
{
    std::ifstream in(name, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

void put(const char *name, const std::string &bytes)
{
    std::ofstream(name, std::ios::binary) << bytes;
}

TEST(system_win32, config_opens_while_a_writer_holds_it)
{
    const char *name = "shared-config.tmp";
    HANDLE writer = CreateFileA(name, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(writer, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    ASSERT_TRUE(WriteFile(writer, "site a 1:1/1\r\n", 14, &written, nullptr));

    os_file input;
    ASSERT_TRUE(open_input(name, input)) << "refused while the writer has it open";
    char bytes[32] = {};
    EXPECT_EQ(input.read(bytes, sizeof bytes), 14);
    EXPECT_EQ(std::string(bytes), "site a 1:1/1\r\n");
    os_file map;
    EXPECT_EQ(open_node_map(name, input, map), open_result::is_input);

    close_file(input);
    CloseHandle(writer);
    DeleteFileA(name);
}

TEST(system_win32, node_map_is_replaced_whole_or_not_at_all)
{
    start_process();
    put("config.tmp", "site a 1:1/1\r\n");
    put("map.tmp", "earlier\r\n");
    os_file input;
    ASSERT_TRUE(open_input("config.tmp", input));

    os_file map;
    ASSERT_EQ(open_node_map("map.tmp", input, map), open_result::ok);
    ASSERT_TRUE(map.write("half", 4));
    discard_node_map(map);
    EXPECT_EQ(contents("map.tmp"), "earlier\r\n");

    ASSERT_EQ(open_node_map("map.tmp", input, map), open_result::ok);
    ASSERT_TRUE(map.write("new\r\n", 5));
    EXPECT_EQ(contents("map.tmp"), "earlier\r\n") << "replaced before it was complete";
    ASSERT_TRUE(replace_node_map(map));
    EXPECT_EQ(contents("map.tmp"), "new\r\n");

    // Nothing of the run is left beside the map.
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA(".map.tmp.*", &found);
    EXPECT_EQ(search, INVALID_HANDLE_VALUE) << found.cFileName;
    if (search != INVALID_HANDLE_VALUE)
        FindClose(search);

    close_file(input);
    DeleteFileA("config.tmp");
    DeleteFileA("map.tmp");
}

} // namespace
