// Reads every #include "..." of the repository's sources and reports each one that the layer
// rules forbid, as "<file>:<line>: ...". The framework's layers and the game's folders include
// one way only; this check keeps them so.
//
// Usage: include_check <root> <rules file> [--skip <folder>]... [--expect <file>:<line>]...
// Without --expect it fails on any forbidden include. With --expect it passes only when the
// forbidden includes are exactly those listed, which is how the fixture proves the check bites.

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct Rule {
    std::string from;                    // folder of the including file, with a trailing '/'
    std::vector<std::string> forbidden;  // include prefixes; "*" is every include
    std::vector<std::string> allowed;    // include prefixes the rule lets through
    int line = 0;                        // in the rules file, for the report
};

bool StartsWith(const std::string& text, const std::string& prefix) {
    return text.compare(0, prefix.size(), prefix) == 0;
}

bool ReadRules(const fs::path& path, std::vector<Rule>& rules) {
    std::ifstream in(path);
    if (!in) {
        std::cerr << path.string() << ": cannot be read\n";
        return false;
    }
    std::string text;
    for (int number = 1; std::getline(in, text); ++number) {
        if (const auto hash = text.find('#'); hash != std::string::npos)
            text.erase(hash);
        std::istringstream words(text);
        std::string word;
        if (!(words >> word))
            continue;
        if (word.size() < 2 || word.back() != ':') {
            std::cerr << path.string() << ":" << number << ": expected '<folder>:'\n";
            return false;
        }
        Rule rule;
        rule.from = word.substr(0, word.size() - 1);
        rule.line = number;
        bool exceptions = false;
        while (words >> word) {
            if (word == "except")
                exceptions = true;
            else
                (exceptions ? rule.allowed : rule.forbidden).push_back(word);
        }
        if (rule.forbidden.empty()) {
            std::cerr << path.string() << ":" << number << ": the rule forbids nothing\n";
            return false;
        }
        rules.push_back(std::move(rule));
    }
    return true;
}

// The include as a path from the repository root: a path relative to the including file
// when such a file exists, else the text as written (the build's include root).
std::string Resolve(const fs::path& root, const std::string& file, const std::string& text) {
    const fs::path beside = (root / file).parent_path() / text;
    std::error_code error;
    if (fs::is_regular_file(beside, error))
        return fs::relative(fs::weakly_canonical(beside), fs::weakly_canonical(root))
            .generic_string();
    return text;
}

const Rule* Broken(const std::vector<Rule>& rules, const std::string& file,
                   const std::string& include) {
    for (const Rule& rule : rules) {
        if (!StartsWith(file, rule.from))
            continue;
        const auto matches = [&](const std::string& prefix) {
            return prefix == "*" || StartsWith(include, prefix);
        };
        if (std::any_of(rule.forbidden.begin(), rule.forbidden.end(), matches) &&
            std::none_of(rule.allowed.begin(), rule.allowed.end(), matches))
            return &rule;
    }
    return nullptr;
}

// The text between the quotes of a line '#include "..."' (spaces allowed around '#'), or
// false for any other line. Angle-bracket includes are the system's and libraries'.
bool QuotedInclude(const std::string& line, std::string* include) {
    size_t i = line.find_first_not_of(" \t");
    if (i == std::string::npos || line[i] != '#')
        return false;
    i = line.find_first_not_of(" \t", i + 1);
    if (i == std::string::npos || line.compare(i, 7, "include") != 0)
        return false;
    i = line.find_first_not_of(" \t", i + 7);
    if (i == std::string::npos || line[i] != '"')
        return false;
    const size_t end = line.find('"', i + 1);
    if (end == std::string::npos)
        return false;
    *include = line.substr(i + 1, end - i - 1);
    return true;
}

bool IsSource(const fs::path& path) {
    static const std::set<std::string> kSuffixes = {".h", ".hpp", ".cpp", ".cc", ".c", ".inc"};
    return kSuffixes.count(path.extension().string()) != 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::cerr << "usage: include_check <root> <rules file> [--skip <folder>]... "
                     "[--expect <file>:<line>]...\n";
        return 2;
    }
    const fs::path root = argv[1];
    std::vector<Rule> rules;
    if (!ReadRules(argv[2], rules))
        return 2;
    std::vector<std::string> skipped;
    std::set<std::string> expected;
    bool expecting = false;
    for (int i = 3; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        if (option == "--skip") {
            skipped.push_back(fs::path(argv[i + 1]).generic_string() + "/");
        } else if (option == "--expect") {
            expected.insert(argv[i + 1]);
            expecting = true;
        } else {
            std::cerr << "include_check: unknown option " << option << "\n";
            return 2;
        }
    }

    // The folders the sources live in; listing is sorted so the report reads the same.
    std::vector<std::string> files;
    for (const char* folder : {"framework", "game", "tests", "bench", "tools"}) {
        std::error_code error;
        if (!fs::is_directory(root / folder, error))
            continue;
        for (const auto& entry : fs::recursive_directory_iterator(root / folder)) {
            if (!entry.is_regular_file() || !IsSource(entry.path()))
                continue;
            const std::string file = fs::relative(entry.path(), root).generic_string();
            const auto isSkipped = [&](const std::string& s) { return StartsWith(file, s); };
            if (std::none_of(skipped.begin(), skipped.end(), isSkipped))
                files.push_back(file);
        }
    }
    std::sort(files.begin(), files.end());
    if (files.empty()) {
        std::cerr << "include_check: no sources below " << root.string() << "\n";
        return 2;
    }

    std::set<std::string> found;
    size_t includes = 0;
    for (const std::string& file : files) {
        std::ifstream in(root / file);
        std::string text;
        std::string written;
        for (int number = 1; std::getline(in, text); ++number) {
            if (!QuotedInclude(text, &written))
                continue;
            ++includes;
            const std::string include = Resolve(root, file, written);
            if (const Rule* rule = Broken(rules, file, include)) {
                const std::string where = file + ":" + std::to_string(number);
                std::cout << where << ": #include \"" << written << "\" is forbidden in "
                          << rule->from << " (rule on line " << rule->line << " of "
                          << fs::path(argv[2]).filename().string() << ")\n";
                found.insert(where);
            }
        }
    }
    std::cout << "include_check: " << files.size() << " files, " << includes << " includes, "
              << found.size() << " forbidden\n";
    if (!expecting)
        return found.empty() ? 0 : 1;

    bool same = true;
    for (const std::string& where : expected) {
        if (found.count(where) == 0) {
            std::cout << where << ": expected a forbidden include here, none was reported\n";
            same = false;
        }
    }
    for (const std::string& where : found) {
        if (expected.count(where) == 0) {
            std::cout << where << ": reported but not expected\n";
            same = false;
        }
    }
    return same ? 0 : 1;
}
