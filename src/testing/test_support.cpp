/*
 * Gives tests a scratch directory that lives as long as its object, and reads and writes whole
 * files byte for byte, with no newline translation.
 */
#include "testing/test_support.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace qp::testing {

TempDir::TempDir() {
  std::string templ = (std::filesystem::temp_directory_path() / "qptest.XXXXXX").string();
  // mkdtemp overwrites the six X's in place, so path_ is taken from templ only afterwards.
  if (::mkdtemp(templ.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = templ;
}

TempDir::~TempDir() {
  std::error_code ec;
  // With ec a failed removal is ignored; the throwing overload would end the program from a
  // destructor.
  std::filesystem::remove_all(path_, ec);
}

std::vector<unsigned char> ReadAll(const std::filesystem::path& path) {
  // A file that cannot be opened gives an empty result, just like an empty file.
  std::ifstream in(path, std::ios::binary);
  return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), {});
}

void WriteAll(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string ReadText(const std::filesystem::path& path) {
  const std::vector<unsigned char> bytes = ReadAll(path);
  return std::string(bytes.begin(), bytes.end());
}

void WriteScript(const std::filesystem::path& path, const std::string& body) {
  WriteAll(path, "#!/bin/sh\n" + body);
  // Replaces the mode with exactly 0755, whatever the umask; a newly created file has no execute
  // bits.
  std::filesystem::permissions(
      path, std::filesystem::perms::owner_all | std::filesystem::perms::group_read |
                std::filesystem::perms::group_exec | std::filesystem::perms::others_read |
                std::filesystem::perms::others_exec);
}

}  // namespace qp::testing
