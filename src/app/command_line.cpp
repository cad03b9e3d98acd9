/*
 * Maps program arguments to command numbers in one pass, so a repeated switch yields its command
 * again.
 */
#include "app/command_line.h"

#include "resources/commands.h"
#include "util/text.h"

namespace qp {

std::vector<int> SwitchCommands(const std::vector<std::string>& arguments) {
  std::vector<int> commands;
  for (const std::string& arg : arguments) {
    // Reading arg[1] needs two characters; "" and "-" are passed over here and add nothing to the
    // list.
    if (arg.size() < 2) continue;
    switch (UpperChar(arg[1])) {
      case 'I':
        commands.push_back(cmd::kImportAllQwk);
        break;
      case 'P':
        commands.push_back(cmd::kProcess);
        break;
      case 'C':
        commands.push_back(cmd::kPack);
        break;
      case 'V':
        commands.push_back(cmd::kVerify);
        break;
      case 'E':
        commands.push_back(cmd::kExport);
        break;
      case 'Q':
        commands.push_back(cmd::kQuit);
        break;
      default:
        break;
    }
  }
  return commands;
}

}  // namespace qp
