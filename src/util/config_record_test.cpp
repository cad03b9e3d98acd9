/*
 * Checks the stored layout of the settings record and the loading and saving of its file. The
 * layout tests build images by hand with literal offsets instead of the constants of the code
 * under test, so a moved field shows up as a failure. The file tests work in a temporary directory
 * and cover a missing, a complete and a short file.
 */
#include "util/config_record.h"

#include <gtest/gtest.h>

#include "testing/test_support.h"

namespace qp {
namespace {

using testing::ReadAll;
using testing::TempDir;

// Every field at its offset: a record filled by hand, byte by byte.
TEST(ConfigRecordTest, EveryFieldAtItsOffset) {
  std::array<std::uint8_t, kConfigRecordSize> image{};
  // Writes a counted string as stored: the length at `at`, the characters from at + 1. Nothing is
  // cut here, so the text must fit its field.
  auto put = [&](std::size_t at, std::string_view s) {
    image[at] = static_cast<std::uint8_t>(s.size());
    std::copy(s.begin(), s.end(), image.begin() + static_cast<long>(at) + 1);
  };
  put(0, "IN");
  put(65, "OUT");
  put(130, "SOUP");
  put(195, "tag");
  put(260, "ed");
  // Element 1 lies one stored size past the start of the array, at 390; element 0 stays empty.
  put(325 + 65, "f2");
  put(325 + 8 * 65, "f9");
  put(975, "hdr");
  put(1008, "TL.QP");
  put(1040, "R.MSG");
  put(1057, "O.MSG");
  put(1083, "me@x.org");
  // Low byte first: 0x34 then 0x12 reads as 0x1234, and four 0xFF bytes read as -1.
  image[1114] = 0x34;
  image[1115] = 0x12;
  image[1118] = 0xFF;
  image[1119] = 0xFF;
  image[1120] = 0xFF;
  image[1121] = 0xFF;
  put(1122, "www");
  put(1187, "spell");

  const ConfigRecord c = ConfigRecord::Decode(image);
  EXPECT_EQ(c.IncomingQwkPath.View(), "IN");
  EXPECT_EQ(c.OutgoingRepPath.View(), "OUT");
  EXPECT_EQ(c.SoupPath.View(), "SOUP");
  EXPECT_EQ(c.TaglineProgram.View(), "tag");
  EXPECT_EQ(c.EditorProgram.View(), "ed");
  EXPECT_EQ(c.FunctionKeys[1].View(), "f2");
  EXPECT_EQ(c.FunctionKeys[8].View(), "f9");
  EXPECT_EQ(c.HeaderPath.View(), "hdr");
  EXPECT_EQ(c.TaglineFile.View(), "TL.QP");
  EXPECT_EQ(c.ReplyFileName.View(), "R.MSG");
  EXPECT_EQ(c.OriginalFileName.View(), "O.MSG");
  EXPECT_EQ(c.EmailAddress.View(), "me@x.org");
  EXPECT_EQ(c.AutoReplyConference, 0x1234);
  EXPECT_EQ(c.AutoReplyBbs, -1);
  EXPECT_EQ(c.BrowserProgram.View(), "www");
  EXPECT_EQ(c.SpellChecker.View(), "spell");

  std::array<std::uint8_t, kConfigRecordSize> again;
  // The nonzero fill makes the comparison fail if Encode leaves even one byte unwritten.
  again.fill(0xAA);
  c.Encode(again);
  EXPECT_EQ(again, image);
}

TEST(ConfigRecordTest, ReservedBytesAreWrittenAsZero) {
  std::array<std::uint8_t, kConfigRecordSize> image;
  // As a length byte 0x5A is 90, above the capacity of every string field, so each one decodes as
  // full.
  image.fill(0x5A);
  // A record with every reserved byte set decodes; encoding clears them.
  ConfigRecord::Decode(image).Encode(image);
  for (std::size_t i = 1074; i < 1083; ++i) EXPECT_EQ(image[i], 0) << i;
  for (std::size_t i = 1252; i < 1280; ++i) EXPECT_EQ(image[i], 0) << i;
}

TEST(ConfigFileTest, FirstStartUsesDefaultsAndSaveWritesOneRecord) {
  TempDir dir;
  const ConfigLoad load = LoadConfig(dir.path());
  EXPECT_EQ(load.notice, "");
  EXPECT_EQ(load.config.IncomingQwkPath.View(), "in");
  EXPECT_EQ(load.config.OutgoingRepPath.View(), "out");
  EXPECT_EQ(load.config.SoupPath.View(), "soup");
  EXPECT_EQ(load.config.HeaderPath.View(), ".");
  EXPECT_EQ(load.config.TaglineFile.View(), "TAGLINES.QP");
  EXPECT_EQ(load.config.ReplyFileName.View(), "REPLY.MSG");
  EXPECT_EQ(load.config.OriginalFileName.View(), "ORIGINAL.MSG");
  // Loading the defaults must not create the file; SaveConfig does that.
  EXPECT_FALSE(std::filesystem::exists(dir / "CONFIG.QP"));

  ConfigRecord changed = load.config;
  // The address has 43 characters and is cut to 30 on assignment, before saving, which is why the
  // reloaded record equals `changed`.
  changed.EmailAddress = "a-very-long-address-over-thirty@example.org";
  EXPECT_TRUE(SaveConfig(dir.path(), changed).ok());
  EXPECT_EQ(std::filesystem::file_size(dir / "CONFIG.QP"), kConfigRecordSize);
  const ConfigLoad back = LoadConfig(dir.path());
  EXPECT_EQ(back.config.EmailAddress.View(), "a-very-long-address-over-thirt");
  EXPECT_EQ(back.config, changed);
}

TEST(ConfigFileTest, ShortFileGivesDefaultsAndANoticeWithoutTouchingIt) {
  TempDir dir;
  testing::WriteAll(dir / "CONFIG.QP", std::string(100, 'x'));
  const ConfigLoad load = LoadConfig(dir.path());
  EXPECT_NE(load.notice.find("100 bytes"), std::string::npos);
  EXPECT_EQ(load.config, ConfigRecord::Defaults());
  // The damaged file keeps its 100 bytes after loading.
  EXPECT_EQ(ReadAll(dir / "CONFIG.QP").size(), 100u);
}

}  // namespace
}  // namespace qp
