/*
 * Makes a unique folder with mkdtemp under the system's temporary folder. When asked, it also
 * makes that folder the working directory, keeping the old one in previous_. The destructor goes
 * back first and then removes the whole tree, ignoring errors. Write, Read and Exists all take
 * paths relative to the folder.
 */
#include "support/work_folder.h"

#include <stdlib.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace korvath_test {

namespace fs = std::filesystem;

WorkFolder::WorkFolder(bool enter) {
    std::string pattern = (fs::temp_directory_path() / "korvath_work_XXXXXX").string();
    // mkdtemp fills in the XXXXXX in place, so pattern becomes the real path; on failure path_
    // stays empty and the destructor removes nothing.
    if (mkdtemp(pattern.data()) == nullptr) {
        ADD_FAILURE() << "no temporary folder";
        return;
    }
    path_ = pattern;
    if (enter) {
        previous_ = fs::current_path().string();
        fs::current_path(path_);
    }
}

WorkFolder::~WorkFolder() {
    std::error_code ec;
    if (!previous_.empty())
        fs::current_path(previous_, ec);
    if (!path_.empty())
        fs::remove_all(path_, ec);
}

void WorkFolder::Write(const std::string& relative, const std::string& content) const {
    const fs::path file(Path(relative));
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << content;
}

std::string WorkFolder::Read(const std::string& relative) const {
    std::ifstream in(Path(relative), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool WorkFolder::Exists(const std::string& relative) const {
    std::error_code ec;
    // symlink_status does not follow links, so a dangling link still counts as existing.
    return fs::exists(fs::symlink_status(Path(relative), ec));
}

}  // namespace korvath_test
