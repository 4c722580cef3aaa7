#pragma once
// The operator's commands, run against the same database the server uses (it may be serving).
#include <iosfwd>
#include <string>
#include <vector>

#include "server/storage.h"

namespace vm::server {

// `args` is the command and its arguments ("player", "ID"). Answers the exit status: 0 done, 1 failed
// (what and why on `err`), 2 a bad command line.
int runAdmin(const std::vector<std::string>& args, Storage& storage, const std::string& app,
             std::ostream& out, std::ostream& err);

} // namespace vm::server
