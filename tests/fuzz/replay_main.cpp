// Replays every file of the given folders (or single files) through the fuzz target.
// Built with the normal compiler so CI re-checks each saved input without libFuzzer.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

// Reads the whole file as binary and passes it to the target. It returns 1 only when the file
// cannot be opened. The target's return value is ignored, so a bad input shows up only as a crash
// or an abort inside the target.
int ReplayFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "cannot read %s\n", path.c_str());
        return 1;
    }
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    int failures = 0;
    int replayed = 0;
    for (int i = 1; i < argc; ++i) {
        std::filesystem::path root(argv[i]);
        if (std::filesystem::is_directory(root)) {
            std::vector<std::filesystem::path> files;
            for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
                if (entry.is_regular_file())
                    files.push_back(entry.path());
            }
            // Directory iteration order is unspecified, so the paths are sorted to replay them in
            // the same order on every run.
            std::sort(files.begin(), files.end());
            for (const auto& f : files) {
                failures += ReplayFile(f);
                ++replayed;
            }
        } else {
            failures += ReplayFile(root);
            ++replayed;
        }
    }
    std::printf("replayed %d inputs\n", replayed);
    // Exits 1 if any file was unreadable, and also when nothing was replayed (no arguments or only
    // empty folders), so an empty run counts as a failure.
    return failures == 0 && replayed > 0 ? 0 : 1;
}
