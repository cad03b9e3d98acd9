/*
 * Builds the wording that tells the user what is wrong with a damaged registry file. Messages are
 * first tallied by board and conference; that tally and the conference files on disk are then
 * compared with the boards that were read. Each check returns a clause, empty when it finds
 * nothing, and the clauses are finally joined into one notice. Nothing here changes the board
 * table.
 */
#include "msgbase/registry_check.h"

#include <set>

#include "msgbase/message_list.h"
#include "util/damaged_file.h"
#include "util/text.h"

namespace qp {

namespace {

constexpr char kConferenceFileExtension[] = ".BBS";
// Numbers named in a notice before "and N more".
constexpr std::size_t kNamedNumbers = 20;

// "1, 2, 5" (at most kNamedNumbers of them, then "and N more").
template <typename Numbers>
std::string NumberList(const Numbers& numbers) {
  std::string text;
  std::size_t n = 0;
  for (const auto number : numbers) {
    // With 25 numbers, 20 are written out and the text ends in " and 5 more".
    if (n == kNamedNumbers) {
      text += " and " + IntToText(static_cast<long long>(numbers.size() - n)) + " more";
      break;
    }
    text += (n++ == 0 ? "" : ", ") + IntToText(number);
  }
  return text;
}

std::string Messages(std::size_t n) { return CountOf(n, "message", "messages"); }

// The conference files in `dir` no board of `boards` names.
std::vector<std::string> ConferenceFilesWithoutBoard(const BbsTable& boards,
                                                     const std::filesystem::path& dir) {
  std::set<std::string> named;
  for (const auto& b : boards.entries()) named.insert(b->ConferenceFileName());
  std::set<std::string> found;
  std::error_code ec;
  // The error_code overloads keep a directory that cannot be opened or read from throwing; the
  // scan then stops and returns what it has found so far.
  for (std::filesystem::directory_iterator it(dir.empty() ? "." : dir, ec), end; !ec && it != end;
       it.increment(ec)) {
    const std::string name = it->path().filename().string();
    // A name that is only the extension holds no BBS ID, so it must be longer than four
    // characters.
    if (name.size() <= std::char_traits<char>::length(kConferenceFileExtension) ||
        !name.ends_with(kConferenceFileExtension) || !it->is_regular_file(ec))
      continue;
    // The set sorts the names, so the notice does not depend on the order in which the directory
    // yields them.
    if (!named.contains(name)) found.insert(name);
  }
  return {found.begin(), found.end()};
}

}  // namespace

BoardsInUse BoardsOfMessages(const MessageList& list) {
  BoardsInUse in_use;
  list.ReadEach([&](std::size_t, const MessageEntry& e) {
    if (e.IsDeleted() || e.BbsNumber == 0) return;
    // Entries are created on first use, so a conference in the result has at least one message.
    ++in_use[e.BbsNumber][e.ConferenceNumber];
  });
  return in_use;
}

std::string CountOf(std::size_t n, const char* one, const char* many) {
  return IntToText(static_cast<long long>(n)) + " " + (n == 1 ? one : many);
}

std::string PartialRecord(std::size_t torn, std::size_t whole) {
  return "it ends in a partial record of " + IntToText(static_cast<long long>(torn)) +
         " bytes after " + CountOf(whole, "whole record", "whole records");
}

std::string MissingBoards(const BbsTable& boards, const BoardsInUse& in_use,
                          const std::filesystem::path& dir) {
  std::vector<std::string> clauses;
  const std::vector<std::string> files = ConferenceFilesWithoutBoard(boards, dir);
  if (!files.empty()) {
    std::string names;
    for (const std::string& f : files) names += (names.empty() ? "" : ", ") + f;
    clauses.push_back("it lists no board for the conference " +
                      std::string(files.size() == 1 ? "file " : "files ") + names);
  }
  std::vector<std::int32_t> numbers;
  std::size_t messages = 0;
  for (const auto& [number, conferences] : in_use) {
    // A missing board is named once, with its messages summed over its conferences: counts of 3
    // and 2 give "5 messages".
    if (boards.Find(number) != nullptr) continue;
    numbers.push_back(number);
    for (const auto& [conference, count] : conferences) messages += count;
  }
  if (!numbers.empty())
    clauses.push_back("it lists no BBS " + NumberList(numbers) + ", to which " +
                      Messages(messages) + (messages == 1 ? " belongs" : " belong"));
  std::string text;
  for (const std::string& c : clauses) text += (text.empty() ? "" : "; ") + c;
  return text;
}

std::string ConferencesBeyondTheLast(const BbsEntry& board, const BoardsInUse& in_use) {
  const auto used = in_use.find(board.BbsNumber);
  if (used == in_use.end()) return "";
  const auto& listed = board.conferences.entries();
  std::vector<std::int32_t> beyond;
  std::size_t messages = 0;
  for (const auto& [conference, count] : used->second) {
    // The list is sorted, so back() holds the highest number. With 0 and 1 listed and messages in
    // 0, 1, 5 and 9, only 5 and 9 are beyond. An unlisted number below the last is passed over,
    // since a cut takes records from the end; with an empty list even conference 0 counts.
    if (!listed.empty() && conference <= listed.back().ConferenceNumber) continue;
    beyond.push_back(conference);
    messages += count;
  }
  if (beyond.empty()) return "";
  const std::string last =
      listed.empty() ? "it lists no conference"
                     : "it lists no conference after " + IntToText(listed.back().ConferenceNumber);
  return last + ", but " + Messages(messages) + " of " + board.BbsId.Str() +
         (messages == 1 ? " is in " : " are in ") +
         (beyond.size() == 1 ? "conference " : "conferences ") + NumberList(beyond) +
         " (the file was cut short)";
}

std::string DamagedFile(const std::filesystem::path& path, const std::vector<std::string>& problems,
                        const std::string& read) {
  std::string text = path.filename().string() + " is damaged: ";
  for (std::size_t i = 0; i < problems.size(); ++i) text += (i == 0 ? "" : "; ") + problems[i];
  // KeptCopySentence runs while the text is built, so call this before anything rewrites the
  // damaged file.
  return text + ". " + read + KeptCopySentence(path);
}

}  // namespace qp
