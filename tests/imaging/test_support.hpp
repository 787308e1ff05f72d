#pragma once
// Small helpers shared by the imaging tests: a scratch folder and a listing of it.
#include <algorithm>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "scratch_folder.hpp"

namespace vessik::imaging::test_support {

using TempDir = vessik::testing::ScratchFolder;

inline std::vector<std::string> files_in(const std::filesystem::path& dir) {
    std::vector<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(dir)) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

}  // namespace vessik::imaging::test_support
