// korvath-local: the server, its stand-in peers and bot players on this machine, with
// one command. See local_stack.h.
#include <cstdio>

#include "tools/local_stack/local_stack.h"

int main(int argc, char** argv) {
    korvath_local::LocalOptions options;
    if (!korvath_local::ParseLocalOptions(argc, argv, &options, stderr))
        return 2;
    return korvath_local::RunLocalStack(options, stdout);
}
