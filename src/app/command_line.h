// The command-line switches: each argument's second character, upper-cased,
// selects a command that the main window runs once its loop starts, in
// argument order.
//
//   I  import all QWK packets    P  process messages   C  pack the base
//   V  verify the text file      E  export replies     Q  quit
//
// The first character (the switch prefix, "-" or "/") is not looked at;
// anything after the second is ignored; other letters select nothing.
//
//   std::vector<int> cmds = qp::SwitchCommands({"/i", "-Q"});  // {5019, 4076}
#pragma once

#include <string>
#include <vector>

namespace qp {

std::vector<int> SwitchCommands(const std::vector<std::string>& arguments);

}  // namespace qp
