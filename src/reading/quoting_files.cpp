/*
 * Builds the quote header from a template file or the built-in line, and moves text lines to and
 * from disk. A template passes through ReadTextFileLines, is converted to shown text and then
 * substituted; exchange files are written by WriteLines without conversion. Failures travel up as
 * a status, and the caller gets no partial header or text.
 */
#include "reading/quoting_files.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <random>
#include <system_error>

#include "util/file.h"
#include "util/text.h"

namespace qp {
namespace {

std::string Reason(const std::filesystem::path& path, int error) {
  return path.string() + ": " + std::strerror(error);
}

// Creates `path` anew with `lines`, each ended by CR LF.
Status WriteLines(const std::filesystem::path& path, const std::vector<std::string>& lines) {
  std::string bytes;
  for (const std::string& line : lines) bytes += line + "\r\n";
  return WriteFileBytes(
      path, std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

}  // namespace

std::size_t RandomTemplateIndex(std::size_t count) {
  // Without this, count - 1 would wrap to the largest index.
  if (count == 0) return 0;
  std::mt19937_64 generator(
      static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()));
  return std::uniform_int_distribution<std::size_t>(0, count - 1)(generator);
}

Result<QuoteHeader> MakeQuoteHeader(const HeaderTemplates& templates, std::size_t choice,
                                    const QuoteFields& fields, const DateTimeParts& now,
                                    TextOrigin origin) {
  QuoteHeader header;
  if (templates.names().empty()) {
    header.lines.push_back(SubstitutePercent(kDefaultQuoteHeader, fields, now));
    return header;
  }
  // `choice` is looked at only here, so any value will do when there are no templates.
  const std::filesystem::path path = templates.dir() / templates.names().at(choice);
  Result<TextLines> lines = ReadTextFileLines(path);
  if (!lines.ok()) return lines.status();
  for (const std::string& line : lines.value()) {
    // Converted before substituting: the fields are already shown text and must not be converted a
    // second time.
    header.lines.push_back(SubstitutePercent(FileLineToShown(line, origin), fields, now));
  }
  header.from_template = true;
  return header;
}

Status WriteExchangeFiles(const std::filesystem::path& header_file, const ExchangeHeader& header,
                          const std::filesystem::path& text_file, const TextLines& lines) {
  if (!header_file.empty()) {
    Status s = WriteLines(header_file, {header.to, header.from, header.subject});
    // When the header file fails, the text file is not touched; when the text file fails, the
    // header file has already been written.
    if (!s.ok()) return s;
  }
  return WriteLines(text_file, lines);
}

Result<TextLines> ReadTextFileLines(const std::filesystem::path& path, std::size_t limit) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    // Saved at once, because building the message may change errno.
    const int error = errno;
    return error == ENOENT ? Status::NotFound(Reason(path, error))
                           : Status::Io(Reason(path, error));
  }
  std::string bytes;
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    // A signal interrupted the read before any data came; try again.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int error = errno;
      ::close(fd);
      return Status::Io(Reason(path, error));
    }
    if (n == 0) break;
    // The file is gathered whole before splitting, so a CR LF that straddles two reads stays
    // together.
    bytes.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  TextLines lines;
  // emplace_back makes strings of the views, so the result does not depend on `bytes`.
  for (std::string_view line : SplitTextLines(bytes, limit)) lines.emplace_back(line);
  return lines;
}

}  // namespace qp
