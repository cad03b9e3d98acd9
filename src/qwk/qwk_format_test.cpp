/*
 * Checks the QWK header and index number conversions against hand-written bytes and tables of edge
 * cases. The blocks are built with literal offsets instead of the qwk_offset constants, so a
 * constant changed by mistake fails here. Decoding starts from a blank block with a few fields
 * set, while encoding is compared over all 128 bytes.
 */
#include "qwk/qwk_format.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>

namespace qp {
namespace {

using Block = std::array<std::uint8_t, kQwkBlockSize>;

Block BlankBlock() {
  Block b;
  b.fill(' ');
  return b;
}

// Unlike the encoder's Put, this neither cuts nor pads: the text must fit its field, or it spills
// into the next.
void Put(Block& b, std::size_t at, std::string_view text) {
  std::memcpy(b.data() + at, text.data(), text.size());
}

TEST(QwkHeader, DecodesEveryField) {
  Block b = BlankBlock();
  b[0] = '*';
  Put(b, 1, "  1234 ");
  Put(b, 8, "03-05-01");
  Put(b, 16, "14:07");
  Put(b, 21, "SYSOP");
  Put(b, 46, "JOHN DOE");
  // Exactly 25 characters, so the subject runs right up to the password and a wrong width would
  // show in either.
  Put(b, 71, "Subject of twenty-five ch");
  Put(b, 96, "secret");
  Put(b, 116, "3     ");
  b[122] = kQwkActive;
  // Low byte first: 0x012C is 300.
  b[123] = 0x2C;
  b[124] = 0x01;
  b[127] = '*';
  const QwkHeader h = DecodeHeader(b);
  EXPECT_EQ(h.status, '*');
  EXPECT_EQ(h.message_number, 1234);
  EXPECT_EQ(h.date.View(), "03-05-01");
  EXPECT_EQ(h.time.View(), "14:07");
  EXPECT_EQ(h.to.View(), "SYSOP");
  EXPECT_EQ(h.from.View(), "JOHN DOE");
  EXPECT_EQ(h.subject.View(), "Subject of twenty-five ch");
  EXPECT_EQ(h.password.View(), "secret");
  EXPECT_EQ(h.block_count, 3);
  EXPECT_EQ(h.conference_number, 300);
  EXPECT_TRUE(h.network_tag);
}

TEST(QwkHeader, NumberFieldsTable) {
  struct Case {
    const char* number;
    const char* blocks;
    std::int32_t message_number;
    std::int32_t block_count;
  };
  // The two fields treat a stray character differently: "12A34" still gives 1234, but "2x" gives
  // 0. Blanks on either side are accepted in both.
  const Case cases[] = {
      {"  1234 ", "2     ", 1234, 2}, {"12A34  ", "     2", 1234, 2},
      {"       ", "  12  ", 0, 12},   {"9999999", "2x    ", 9999999, 0},  // not a number: 0
      {"1      ", "      ", 1, 0},
  };
  for (const Case& c : cases) {
    Block b = BlankBlock();
    Put(b, 1, c.number);
    Put(b, 116, c.blocks);
    const QwkHeader h = DecodeHeader(b);
    EXPECT_EQ(h.message_number, c.message_number) << c.number;
    EXPECT_EQ(h.block_count, c.block_count) << c.blocks;
  }
}

TEST(HeaderDate, Table) {
  struct Case {
    const char* date;
    const char* time;
    DateTimeParts parts;
  };
  // 48 and 49 sit on either side of the century switch. In the last row only the unreadable month
  // and hour become 0; the other parts are still read.
  const Case cases[] = {
      {"12-31-48", "23:59", {2048, 12, 31, 23, 59, 0}},
      {"01-01-49", "00:00", {1949, 1, 1, 0, 0, 0}},
      {"03-05-01", "14:07", {2001, 3, 5, 14, 7, 0}},
      {"xx-05-01", "1a:07", {2001, 0, 5, 0, 7, 0}},
  };
  for (const Case& c : cases) EXPECT_EQ(HeaderDateParts(c.date, c.time), c.parts) << c.date;
  EXPECT_EQ(HeaderDate("12-31-48", "23:59"), PackDate({2048, 12, 31, 23, 59, 0}));
  // 1949 cannot be packed: the earliest packed day, at the given time.
  EXPECT_EQ(HeaderDate("01-01-49", "10:20"), PackDate({1980, 1, 1, 10, 20, 0}));
}

TEST(Mbf, KnownValuesAndRoundTrip) {
  const std::uint8_t two[4] = {0x00, 0x00, 0x00, 0x82};
  EXPECT_EQ(MbfToInteger(two), 2);
  // A zero exponent byte means zero, whatever the mantissa bytes hold.
  const std::uint8_t zero[4] = {0x12, 0x34, 0x56, 0x00};
  EXPECT_EQ(MbfToInteger(zero), 0);
  // The same number as above with only the sign bit set, the top bit of the third byte.
  const std::uint8_t minus_two[4] = {0x00, 0x00, 0x80, 0x82};
  EXPECT_EQ(MbfToInteger(minus_two), -2);
  // 127 to 129 cross a power of two, where the exponent steps up; 16777215 is 2^24 - 1, the
  // largest value IntegerToMbf accepts.
  for (std::uint32_t v : {1u, 2u, 3u, 127u, 128u, 129u, 5000u, 65535u, 1234567u, 16777215u}) {
    std::uint8_t b[4];
    IntegerToMbf(v, b);
    EXPECT_EQ(MbfToInteger(b), v) << v;
  }
}

TEST(ReplyHeader, PinnedBytes) {
  ReplyHeader h;
  h.status = StatusFor(true, false);
  h.conference_number = 12;
  // The 33 seconds must not appear in the output: the time field holds only HH:MM.
  h.date = PackDate({2001, 3, 5, 14, 7, 33});
  h.to = "SYSOP";
  h.from = "JOHN DOE";
  h.subject = "Hello";
  h.block_count = 4;
  // Not initialized, so the comparison below also relies on the encoder writing every byte.
  Block b;
  EncodeReplyHeader(h, b);
  std::string expected(128, ' ');
  expected.replace(0, 3, "+12");
  expected.replace(8, 8, "03/05/01");
  expected.replace(16, 5, "14:07");
  expected.replace(21, 5, "SYSOP");
  expected.replace(46, 8, "JOHN DOE");
  expected.replace(71, 5, "Hello");
  expected.replace(116, 1, "4");
  expected[122] = static_cast<char>(0xE1);
  expected[123] = 0x0C;
  // The high byte of the binary conference number is a real zero, not a padding blank.
  expected[124] = 0x00;
  EXPECT_EQ(std::string(b.begin(), b.end()), expected);
}

TEST(StatusFor, Table) {
  EXPECT_EQ(StatusFor(true, true), '*');
  EXPECT_EQ(StatusFor(true, false), '+');
  EXPECT_EQ(StatusFor(false, true), '-');
  EXPECT_EQ(StatusFor(false, false), ' ');
}

}  // namespace
}  // namespace qp
