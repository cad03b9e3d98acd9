/*
 * Checks the address book against record images built by hand, so that the stored layout is tested
 * independently of Encode. The first tests cover the byte offsets, the name order and the edits in
 * memory. The later ones put a file into a temporary directory, load it, save through SaveAtExit
 * and compare the resulting files byte by byte, including damaged, emptied and unreadable ones.
 */
#include "store/address_book.h"

#include <gtest/gtest.h>

#include "testing/test_support.h"
#include "util/bytes.h"

namespace qp {
namespace {

using testing::ReadAll;
using testing::TempDir;
using testing::WriteAll;

// One stored address record, built by hand.
std::string AddressImage(std::string_view name, std::string_view address, std::int32_t bbs,
                         std::int32_t conference) {
  // Starting from zeros leaves the padding behind both strings zero. Each name and address must
  // fit in 64 characters, or it would run into the next field.
  std::string b(kAddressEntrySize, '\0');
  b[0] = static_cast<char>(name.size());
  b.replace(1, name.size(), name);
  b[65] = static_cast<char>(address.size());
  b.replace(66, address.size(), address);
  PutInt32(reinterpret_cast<Byte*>(b.data()) + 130, bbs);
  PutInt32(reinterpret_cast<Byte*>(b.data()) + 134, conference);
  return b;
}

std::vector<unsigned char> Bytes(const std::string& s) { return {s.begin(), s.end()}; }

AddressEntry Entry(std::string_view name, std::string_view address = "", std::int32_t bbs = 0,
                   std::int32_t conference = 0) {
  AddressEntry e;
  e.Name = name;
  e.Address = address;
  e.BbsNumber = bbs;
  e.ConferenceNumber = conference;
  return e;
}

std::vector<std::string> Names(const AddressBook& book) {
  std::vector<std::string> names;
  for (const AddressEntry& e : book.entries()) names.push_back(e.Name.Str());
  return names;
}

TEST(AddressEntryTest, FieldsAtTheirOffsets) {
  std::array<std::uint8_t, kAddressEntrySize> r;
  // A non-zero fill shows that Encode itself clears the unused part of each string; over a zeroed
  // buffer the padding checks below would prove nothing.
  r.fill(0xEE);
  Entry("Ann", "ann@example.org", 0x0A0B0C0D, -2).Encode(r);
  EXPECT_EQ(r[0], 3);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&r[1]), 3), "Ann");
  // The count byte and three letters fill bytes 0 to 3, so padding runs from 4 up to the address
  // at 65.
  for (std::size_t i = 4; i < 65; ++i) ASSERT_EQ(r[i], 0) << i;
  EXPECT_EQ(r[65], 15);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&r[66]), 15), "ann@example.org");
  // The address text starts at 66 and is 15 long, so its padding begins at 81.
  for (std::size_t i = 81; i < 130; ++i) ASSERT_EQ(r[i], 0) << i;
  // Numbers are stored low byte first: 0x0A0B0C0D begins with 0x0D, and -2, which is 0xFFFFFFFE,
  // begins with 0xFE and ends with 0xFF.
  EXPECT_EQ(r[130], 0x0D);
  EXPECT_EQ(r[133], 0x0A);
  EXPECT_EQ(r[134], 0xFE);
  EXPECT_EQ(r[137], 0xFF);
  EXPECT_EQ(std::vector<unsigned char>(r.begin(), r.end()),
            Bytes(AddressImage("Ann", "ann@example.org", 0x0A0B0C0D, -2)));

  // Strings of 64 characters fill their fields completely, so a decoder that needed a terminator
  // or read one byte too many would fail here.
  const std::string image = AddressImage(std::string(64, 'n'), std::string(64, 'a'), 7, 9);
  const AddressEntry back = AddressEntry::Decode(std::span<const std::uint8_t, kAddressEntrySize>(
      reinterpret_cast<const std::uint8_t*>(image.data()), kAddressEntrySize));
  EXPECT_EQ(back, Entry(std::string(64, 'n'), std::string(64, 'a'), 7, 9));
}

TEST(AddressBookTest, CompareRule) {
  struct Case {
    const char* a;
    const char* b;
    int expected;
  };
  // In the unsigned case 0x80 is 128 and 'z' is 122; compared as signed char, 0x80 would be -128
  // and the result would flip.
  const Case cases[] = {
      {"Zoe", "adam", -1},  // capitals before small letters
      {"Ann", "Anna", -1},  // a prefix comes first
      {"Anna", "Ann", 1},       {"Bob", "Bob", 0}, {"", "a", -1},
      {"\x80x", "zz", 1},  // bytes compare unsigned
      {"ab\x01", "ab\x7f", -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
    EXPECT_EQ(CompareAddressNames(c.a, c.b), c.expected);
  }
}

TEST(AddressBookTest, InsertKeepsNameOrderAndRefusesRepeatedNames) {
  AddressBook book;
  for (const char* name : {"bob", "Carol", "Ann", "al", "Ann B"}) {
    EXPECT_TRUE(book.Insert(Entry(name)).has_value()) << name;
  }
  // Capitals sort before small letters, so "Carol" precedes "al", and "Ann" precedes the longer
  // "Ann B".
  EXPECT_EQ(Names(book), (std::vector<std::string>{"Ann", "Ann B", "Carol", "al", "bob"}));
  EXPECT_EQ(book.Insert(Entry("Carol", "second@x")), std::nullopt);
  ASSERT_EQ(book.size(), 5u);
  EXPECT_EQ(book.entries()[*book.Find("Carol")].Address.View(), "");  // the first stays
  EXPECT_EQ(book.Find("carol"), std::nullopt);                        // case-sensitive
  // The search for "An" stops at "Ann", the first name not before it; only the exact comparison
  // afterwards turns this into a miss.
  EXPECT_EQ(book.Find("An"), std::nullopt);
  EXPECT_EQ(book.Find("bob"), 4u);
}

TEST(AddressBookTest, ReplaceMovesTheEntryToItsPlace) {
  AddressBook book;
  for (const char* name : {"Ann", "Bob", "Carol"}) ASSERT_TRUE(book.Insert(Entry(name)));
  // Removing "Ann" leaves "Bob" and "Carol", and "Dave" then goes in behind them at position 2,
  // not at its old position 0.
  auto moved = book.Replace(0, Entry("Dave", "d@x", 2, 3));
  ASSERT_TRUE(moved.ok());
  EXPECT_EQ(moved.value(), 2u);
  EXPECT_EQ(Names(book), (std::vector<std::string>{"Bob", "Carol", "Dave"}));

  // The name is found at the edited position itself, which must not count as a clash.
  auto same_name = book.Replace(2, Entry("Dave", "new@x"));  // address change only
  ASSERT_TRUE(same_name.ok());
  EXPECT_EQ(book.entries()[2].Address.View(), "new@x");

  auto clash = book.Replace(0, Entry("Carol"));
  ASSERT_FALSE(clash.ok());
  EXPECT_EQ(clash.status().code(), StatusCode::kInvalid);
  EXPECT_EQ(Names(book), (std::vector<std::string>{"Bob", "Carol", "Dave"}));
  // Position 3 equals the size, the first position that is out of range.
  EXPECT_FALSE(book.Replace(3, Entry("Eve")).ok());
}

TEST(AddressBookTest, LoadSortsAndSaveWritesBookOrder) {
  TempDir dir;
  // The records are stored out of order on purpose: loading has to sort them, and does so without
  // a notice.
  WriteAll(dir / kAddressBookFile,
           AddressImage("zed", "z@x", 1, 2) + AddressImage("Amy", "a@x", 3, 4));
  AddressBook book;
  EXPECT_EQ(book.Load(dir.path()), "");
  EXPECT_EQ(Names(book), (std::vector<std::string>{"Amy", "zed"}));
  ASSERT_TRUE(book.Insert(Entry("Max", "m@x", 5, 6)));
  EXPECT_TRUE(book.SaveAtExit(dir.path()).ok());
  EXPECT_EQ(ReadAll(dir / kAddressBookFile),
            Bytes(AddressImage("Amy", "a@x", 3, 4) + AddressImage("Max", "m@x", 5, 6) +
                  AddressImage("zed", "z@x", 1, 2)));
}

TEST(AddressBookTest, ShutDownSaveOfAnEmptyBook) {
  {
    SCOPED_TRACE("never had entries: no file is created");
    TempDir dir;
    AddressBook book;
    ASSERT_EQ(book.Load(dir.path()), "");
    EXPECT_TRUE(book.SaveAtExit(dir.path()).ok());
    EXPECT_FALSE(std::filesystem::exists(dir / kAddressBookFile));
  }
  {
    SCOPED_TRACE("emptied by deletion: written empty, nothing comes back");
    TempDir dir;
    WriteAll(dir / kAddressBookFile, AddressImage("Ann", "a@x", 1, 1));
    AddressBook book;
    ASSERT_EQ(book.Load(dir.path()), "");
    ASSERT_TRUE(book.RemoveAt(0));
    // The book is already empty, so position 0 no longer exists.
    EXPECT_FALSE(book.RemoveAt(0));
    EXPECT_TRUE(book.SaveAtExit(dir.path()).ok());
    EXPECT_TRUE(ReadAll(dir / kAddressBookFile).empty());
    // A second book shows that a file of zero length loads as an empty book without a notice.
    AddressBook again;
    ASSERT_EQ(again.Load(dir.path()), "");
    EXPECT_TRUE(again.empty());
  }
}

TEST(AddressBookTest, DamagedFilesAreReportedAndKept) {
  struct Case {
    const char* name;
    std::string image;
    const char* notice_part;
    std::vector<std::string> names;
  };
  const std::string ann = AddressImage("Ann", "first@x", 1, 1);
  const std::string bob = AddressImage("Bob", "b@x", 1, 1);
  // The torn file has two whole records and two stray bytes, 2 * 138 + 2 = 278, the size its
  // notice must mention. It also stores "Bob" first, so sorting is checked along with the repair.
  const Case cases[] = {
      {"torn tail", bob + ann + "xy", "278 bytes", {"Ann", "Bob"}},
      {"repeated name",
       ann + bob + AddressImage("Ann", "second@x", 2, 2),
       "1 repeated",
       {"Ann", "Bob"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets its own directory, so an ADDRBOOK.BAD from one cannot satisfy the checks of
    // the next.
    TempDir dir;
    WriteAll(dir / kAddressBookFile, c.image);
    AddressBook book;
    const std::string notice = book.Load(dir.path());
    EXPECT_NE(notice.find(c.notice_part), std::string::npos) << notice;
    EXPECT_NE(notice.find("ADDRBOOK.BAD"), std::string::npos) << notice;
    EXPECT_EQ(Names(book), c.names);
    // "Ann" sorts first in both cases; in the second, her address tells which of the two equal
    // names was kept.
    EXPECT_EQ(book.entries()[0].Address.View(), "first@x");
    EXPECT_EQ(ReadAll(dir / kAddressBookFile), Bytes(c.image));  // loading writes nothing
    EXPECT_TRUE(book.SaveAtExit(dir.path()).ok());
    // The save keeps the damaged bytes unchanged under the new name, while ADDRBOOK.QP is
    // rewritten with just the two sorted records.
    EXPECT_EQ(ReadAll(dir / "ADDRBOOK.BAD"), Bytes(c.image));
    EXPECT_EQ(ReadAll(dir / kAddressBookFile), Bytes(ann + bob));
  }
}

TEST(AddressBookTest, UnreadableFileIsLeftAloneByAnEmptyBook) {
  TempDir dir;
  // A directory in the file's place makes the read fail.
  std::filesystem::create_directory(dir / kAddressBookFile);
  AddressBook book;
  EXPECT_NE(book.Load(dir.path()).find("cannot be read"), std::string::npos);
  // The failed load leaves no entries and no deletions, so SaveAtExit succeeds without attempting
  // a write, and the directory stays.
  EXPECT_TRUE(book.SaveAtExit(dir.path()).ok());
  EXPECT_TRUE(std::filesystem::is_directory(dir / kAddressBookFile));
}

}  // namespace
}  // namespace qp
