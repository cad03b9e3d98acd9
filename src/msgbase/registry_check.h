// What the registry load tells of damaged registry files, beside the
// records it reads (registry.cpp). BBSCFG.DAT and the conference files are
// checked against what else is in the data directory: the conference files
// of the boards, and the boards and conferences the messages belong to.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

#include "msgbase/registry.h"

namespace qp {

// "<n> <one>" or "<n> <many>": "1 board", "2 boards".
std::string CountOf(std::size_t n, const char* one, const char* many);

// "it ends in a partial record of <torn> bytes after <whole> whole records".
std::string PartialRecord(std::size_t torn, std::size_t whole);

// The boards that `boards` lacks although a conference file of theirs is in
// `dir` or messages of `in_use` belong to them, as a clause ("it does not
// list ..."); empty when none is lacking.
std::string MissingBoards(const BbsTable& boards, const BoardsInUse& in_use,
                          const std::filesystem::path& dir);

// The conferences that messages of `in_use` are in and that lie above the
// last one of `board` (all, when it has none), as a clause; empty when
// there are none.
std::string ConferencesBeyondTheLast(const BbsEntry& board, const BoardsInUse& in_use);

// The notice for a damaged file: "<NAME> is damaged: <problems>. <read>"
// and where its copy was kept (the copy is made here).
std::string DamagedFile(const std::filesystem::path& path, const std::vector<std::string>& problems,
                        const std::string& read);

}  // namespace qp
