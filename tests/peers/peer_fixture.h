#pragma once
// What the stand-in tests share: a fresh copy of the built game or log database in a
// work folder, and a link to a stand-in spoken over a plain socket. The test's thread.

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "support/net_peer.h"
#include "support/process_runner.h"
#include "support/work_folder.h"

namespace korvath_test {

// A copy of <build>/data/<name> in the folder; its path.
inline std::string FreshDatabase(const WorkFolder& folder, const std::string& name) {
    const std::string copy = folder.Path(name);
    std::filesystem::copy_file(ProgramPath(("data/" + name).c_str()), copy,
                               std::filesystem::copy_options::overwrite_existing);
    return copy;
}

// Sends one frame and reads the one that answers it.
inline bool Ask(PeerSocket& link, uint32_t id, const Talvik::Data& request, uint32_t* replyId,
                Talvik::Data* reply) {
    return link.WriteAll(DataFrame(id, request)) && ReadDataFrame(link, replyId, reply);
}

}  // namespace korvath_test
