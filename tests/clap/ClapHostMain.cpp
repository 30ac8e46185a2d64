// Entry point of the CLAP host tests. The modules keep their settings under XDG_DATA_HOME, so the run gets a scratch
// folder of its own instead of the user's. A young notifications cache in it keeps the modules' processors from
// asking the maker's service.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);

    std::string dataHome = (std::filesystem::temp_directory_path() / "kav41-claphost-XXXXXX").string();
    if (mkdtemp(dataHome.data()) == nullptr)
        return 1;
    setenv("XDG_DATA_HOME", dataHome.c_str(), 1);

    const auto newsFolder = std::filesystem::path(dataHome) / "Vantreo" / "Temp" / "News";
    std::filesystem::create_directories(newsFolder);
    std::ofstream(newsFolder / "KAV-41.vtn").close();

    const int result = RUN_ALL_TESTS();

    std::error_code ignored;
    std::filesystem::remove_all(dataHome, ignored);
    return result;
}
