// A folder of its own for each nandhost test (image files, output folders), removed after the
// test: the fixture base of the tools tests.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace tooltest {

class JobFolderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = "nandhost-" + std::string(info->test_suite_name()) + "-" + std::to_string(::getpid()) +
                           "-" + info->name();
        for (char& c : name)
            if (c == '/') c = '-';  // parameterised tests
        dir = std::filesystem::temp_directory_path() / name;
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

    // Writes bytes to dir/name and returns the path.
    std::filesystem::path FileWrite(const std::string& name, const std::vector<uint8_t>& bytes) const
    {
        const auto path = dir / name;
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        return path;
    }

    std::filesystem::path dir;
};

}  // namespace tooltest
