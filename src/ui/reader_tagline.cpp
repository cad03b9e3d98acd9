#include "ui/reader_tagline.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include "framework/dialog.h"
#include "resources/reading_templates.h"
#include "ui/display_text.h"
#include "ui/quoting.h"
#include "util/counted_string.h"

namespace qp {
namespace {

class AddTaglineProc final : public fw::DialogProc {
 public:
  AddTaglineProc(std::string_view text, std::string& result) : text_(text), result_(result) {}

  void Init(fw::Dialog& d) override {
    d.SetText(res::kAddTaglineEntry, CutCharacters(text_, res::kTaglineLimit));
    d.SetFocus(res::kAddTaglineEntry);
  }
  bool Command(fw::Dialog& d, int id, std::any&) override {
    if (id == fw::kIdOk) result_ = d.Text(res::kAddTaglineEntry);
    return false;
  }

 private:
  std::string_view text_;
  std::string& result_;
};

}  // namespace

std::string RunAddTaglineDialog(std::string_view text, QWidget* owner) {
  std::string result;
  AddTaglineProc proc(text, result);
  if (fw::RunDialog(res::kAddTaglineDialog, proc, owner) != fw::kIdOk) return {};
  return result;
}

Status AppendTagline(const std::filesystem::path& file, std::string_view tagline) {
  std::array<std::uint8_t, kTaglineRecordSize> record{};
  CountedString<kTaglineRecordSize - 1>(CutUtf8(tagline, kTaglineRecordSize - 1))
      .Encode(record.data());
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) return Status::Io(file.string() + ": " + std::strerror(errno));
  ssize_t written;
  do {
    written = ::write(fd, record.data(), record.size());
  } while (written < 0 && errno == EINTR);
  const int write_error = written < 0 ? errno : 0;
  const bool closed = ::close(fd) == 0;
  if (write_error != 0) return Status::Io(file.string() + ": " + std::strerror(write_error));
  if (static_cast<std::size_t>(written) != record.size()) {
    return Status::Io(file.string() + ": the disk took only part of the tagline");
  }
  if (!closed) return Status::Io(file.string() + ": " + std::strerror(errno));
  return Status::Ok();
}

}  // namespace qp
