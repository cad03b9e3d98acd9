#include "ui/reader_tagline.h"

#include <gtest/gtest.h>

#include "testing/test_support.h"

namespace qp {
namespace {

std::string Record(std::string_view text) {
  std::string r(kTaglineRecordSize, '\0');
  r[0] = static_cast<char>(text.size());
  r.replace(1, text.size(), text);
  return r;
}

TEST(ReaderTaglineTest, AppendsOneRecordPerTaglineAndCutsAtACharactersEnd) {
  testing::TempDir dir;
  const std::filesystem::path file = dir / "TAGLINES.QP";
  ASSERT_TRUE(AppendTagline(file, "Carpe diem").ok());  // the file is created
  ASSERT_TRUE(AppendTagline(file, std::string(70, 'x')).ok());
  // A two-byte character across the 64th byte is left out whole.
  ASSERT_TRUE(AppendTagline(file, std::string(63, 'y') + "\xC3\xA9").ok());
  const std::vector<unsigned char> bytes = testing::ReadAll(file);
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()),
            Record("Carpe diem") + Record(std::string(64, 'x')) + Record(std::string(63, 'y')));
}

}  // namespace
}  // namespace qp
