#include "game/core/registry/logic_lists.h"

namespace {

// The one installed set of lists; set by the entry function before start-up.
const LogicLists*& InstalledLists() {
    static const LogicLists* lists = nullptr;
    return lists;
}

}  // namespace

void LogicLists::Install(const LogicLists* lists) {
    InstalledLists() = lists;
}

const LogicLists* LogicLists::Installed() {
    return InstalledLists();
}
