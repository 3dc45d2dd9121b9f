/*
 * Parses the bots' three numeric command-line options. Each option is a name followed by a decimal
 * value, and the value is checked against that option's range before it is stored.
 */
#include "tools/bots/bot_options.h"

#include <cstdlib>
#include <cstring>

namespace korvath_bots {

namespace {

// Accepts only a whole decimal string. strtoll must use at least one character and stop at the
// terminator, so "12x" and "" fail. The value must also lie in [low, high], both ends included.
bool Number(const char* text, int64_t low, int64_t high, int64_t* value) {
    char* end = nullptr;
    const long long n = strtoll(text, &end, 10);
    if (end == text || *end != '\0' || n < low || n > high)
        return false;
    *value = n;
    return true;
}

}  // namespace

bool ParseBotOption(int argc, char** argv, int* i, BotOptions* options) {
    const char* name = argv[*i];
    // A name with nothing after it fails before any comparison, so *i is left as it was.
    if (*i + 1 >= argc)
        return false;
    const char* text = argv[*i + 1];
    int64_t value = 0;
    // A known name whose value is out of range falls through to the last else and fails. So
    // "--bots 0" fails, while "--bots 10000" is kept.
    if (strcmp(name, "--bots") == 0 && Number(text, 1, 10000, &value)) {
        options->bots = static_cast<int>(value);
    } else if (strcmp(name, "--zone") == 0 && Number(text, 1, 999, &value)) {
        options->zone = static_cast<int>(value);
    } else if (strcmp(name, "--key-base") == 0 && Number(text, 0, 1000000000000LL, &value)) {
        options->keyBase = value;
    } else {
        return false;
    }
    // *i now indexes the value just read.
    ++*i;
    return true;
}

}  // namespace korvath_bots
