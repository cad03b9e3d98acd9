/*
 * Checks which messages each conference list and view selects, how the sort keys order them, and
 * what building or processing a view changes in the messages. The fixture supplies two registered
 * boards, an e-mail address, a fixed clock and an empty list; tests append entries, remember the
 * returned list positions and compare them with those a view holds. Many tests run a table of
 * cases. Some tables share one list, so an earlier row can alter what later rows see, while tables
 * that need a clean state create a list for each row.
 */
#include "msgbase/view.h"

#include <gtest/gtest.h>

#include "testing/test_support.h"

namespace qp {
namespace {

using testing::ScopedClock;

// The expiry dates below lie exactly one day either side of this moment, so the results do not
// depend on when the tests run.
constexpr DateTimeParts kNow{2024, 5, 10, 12, 0, 0};
const PackedDate kYesterday = PackDate({2024, 5, 9, 12, 0, 0});
const PackedDate kTomorrow = PackDate({2024, 5, 11, 12, 0, 0});

// Each value sets at most one flag in Entry. Tests that need a combination, such as archived and
// filed, set the second flag themselves.
enum Kind { kPlain, kArchived, kOutgoing, kChronicle, kDeleted, kInFolder };

// The number follows from the conference, so conference 3 gives message 103, and entries of one
// conference share it. The default addressee matches neither registered user nor the configured
// address.
MessageEntry Entry(std::int32_t bbs, std::int32_t conference, Kind kind,
                   std::string_view to = "Someone") {
  MessageEntry e = MakeEntry(100 + conference, conference, bbs);
  e.ToName = to;
  e.SetArchived(kind == kArchived);
  e.SetOutgoing(kind == kOutgoing);
  e.SetChronicle(kind == kChronicle);
  e.SetDeleted(kind == kDeleted);
  e.SetInFolder(kind == kInFolder);
  return e;
}

// Two registered BBSes; BBS 9 is not registered.
class ViewTest : public ::testing::Test {
 protected:
  ViewTest() {
    BbsEntry joe;
    joe.BbsNumber = 1;
    joe.UserName = "Joe User";
    BbsEntry ann;
    ann.BbsNumber = 2;
    ann.UserName = "Ann";
    // The entries are moved into the registry, so joe and ann must not be read afterwards.
    registry_.Write([&](BbsTable& boards) {
      boards.Insert(std::move(joe));
      boards.Insert(std::move(ann));
    });
    config_.EmailAddress = "joe@example.com";
  }

  std::size_t Add(MessageEntry e) { return list_.Append(std::move(e)); }

  std::vector<std::size_t> Positions(const View& v) { return v.positions(); }

  // Fixes the time that the expiry check compares with, for as long as the fixture lives.
  ScopedClock clock_{kNow};
  MessageList list_;
  Registry registry_;
  ConfigRecord config_;
};

// Nearly every entry has a conference of its own, so the numbers in a result show which entries
// qualified.
TEST_F(ViewTest, ConferenceListsOfEveryKind) {
  Add(Entry(1, 1, kPlain));
  Add(Entry(1, 2, kArchived));
  Add(Entry(1, 3, kOutgoing));
  Add(Entry(1, 4, kChronicle, "Joe User"));  // a personal message's Chronicle copy
  Add(Entry(1, 5, kDeleted, "Joe User"));
  Add(Entry(1, 6, kInFolder));
  Add(Entry(2, 7, kPlain, "Ann"));
  MessageEntry expired = Entry(1, 8, kArchived);
  expired.ArchiveOption = kArchiveExpire;
  expired.ExpiryDate = kYesterday;
  // The position is kept because the message is expected to stay in the list, marked Deleted,
  // rather than be removed.
  const std::size_t expired_at = Add(expired);
  Add(Entry(9, 9, kPlain, "to joe@example.com"));  // unregistered BBS, address matches
  Add(Entry(9, 10, kPlain, "Joe User"));           // unregistered BBS: no UserName to match
  Add(Entry(1, 1, kPlain));                        // conference 1 again: listed once

  struct Case {
    const char* name;
    ViewKind kind;
    std::int32_t bbs;
    std::vector<std::int32_t> expected;
  };
  // The rows share one list. The first row already expires the message of conference 8, since the
  // check covers all messages of BBS 1 whatever the kind, and later rows then meet it as Deleted.
  // Personal over all boards gives 4 through Joe's name, 7 through Ann's and 9 through the
  // address; 10 has neither.
  const Case cases[] = {
      {"recent", ViewKind::kRecent, 1, {1}},
      {"recent of BBS 0 matches nothing", ViewKind::kRecent, 0, {}},
      {"personal", ViewKind::kPersonal, 1, {4}},
      {"personal of every BBS", ViewKind::kPersonal, 0, {4, 7, 9}},
      {"outgoing", ViewKind::kOutgoing, 1, {3}},
      {"outgoing of every BBS", ViewKind::kOutgoing, 0, {3}},
      {"chronicle", ViewKind::kChronicle, 1, {4}},
      {"archived (expired one dropped)", ViewKind::kArchived, 1, {2}},
      {"archived of every BBS", ViewKind::kArchived, 0, {2}},
      {"folder: the one-conference list", ViewKind::kFolder, 1, {0}},
  };
  for (const Case& c : cases) {
    const ViewConferenceList got = BuildConferenceList(c.kind, list_, registry_, config_, c.bbs);
    EXPECT_EQ(got.numbers, c.expected) << c.name;
    EXPECT_EQ(got.bbs_number, c.bbs) << c.name;
  }
  // Leaving the expired message out of the results is not enough: the flag itself must have been
  // set on the shared entry.
  EXPECT_TRUE(list_.At(expired_at)->IsDeleted());
}

// Pins the difference between the two Personal filters. The list excludes archived messages but
// not Chronicle copies, and the view excludes both, so conference 4 is offered and then opens
// empty.
TEST_F(ViewTest, PersonalListShowsAChronicleCopyThatThePersonalViewLeavesOut) {
  Add(Entry(1, 4, kChronicle, "Joe User"));
  EXPECT_EQ(BuildConferenceList(ViewKind::kPersonal, list_, registry_, config_, 1).numbers,
            std::vector<std::int32_t>{4});
  EXPECT_TRUE(BuildConferenceView(ViewKind::kPersonal, list_, registry_, config_, 4, 1).empty());
}

TEST_F(ViewTest, PersonalRule) {
  struct Case {
    const char* to;
    const char* email;
    bool in_list;
    bool in_view;
  };
  // In the last row the stored name " x" contains the address " x", but trimming leaves "x", which
  // does not. That is the one row where list and view disagree.
  const Case cases[] = {
      {"Joe User", "", true, true},
      {"Joe User ", "", false, false},  // UserName compared untrimmed
      {"JOE USER", "", false, false},   // and case-sensitive
      {"   ", "", false, false},
      {"joe@example.com", "", false, false},  // an empty address matches nothing
      {"joe@example.com", "joe@example.com", true, true},
      {"Mr joe@example.com", "joe@example.com", true, true},
      {"JOE@EXAMPLE.COM", "joe@example.com", false, false},
      {" x", " x", true, false},  // the view looks in the trimmed name
  };
  for (const Case& c : cases) {
    // A list for each row holds a single message, so an empty or non-empty result answers for that
    // row's name alone.
    MessageList list;
    list.Append(Entry(1, 3, kPlain, c.to));
    // The fixture's address is replaced for each row, and an empty one leaves the UserName as the
    // sole way to match.
    config_.EmailAddress = c.email;
    const bool in_list =
        !BuildConferenceList(ViewKind::kPersonal, list, registry_, config_, 1).numbers.empty();
    const bool in_view =
        !BuildConferenceView(ViewKind::kPersonal, list, registry_, config_, 3, 1).empty();
    EXPECT_EQ(in_list, c.in_list) << "'" << c.to << "' / '" << c.email << "'";
    EXPECT_EQ(in_view, c.in_view) << "'" << c.to << "' / '" << c.email << "'";
  }
}

// Entries that should be left out are added without keeping their positions; if one slipped into a
// view, the comparison would fail on an extra position.
TEST_F(ViewTest, ConferenceViewsOfEveryKind) {
  const std::size_t plain = Add(Entry(1, 3, kPlain, "Joe User"));
  const std::size_t archived = Add(Entry(1, 3, kArchived));
  const std::size_t outgoing = Add(Entry(1, 3, kOutgoing));
  const std::size_t chronicle = Add(Entry(1, 3, kChronicle));
  Add(Entry(1, 3, kDeleted));
  // Addressed to Joe, so it is the InFolder flag alone that keeps it out of the Personal view.
  Add(Entry(1, 3, kInFolder, "Joe User"));
  Add(Entry(1, 4, kPlain));  // another conference
  Add(Entry(2, 3, kPlain));  // another BBS
  MessageEntry filed_archive = Entry(1, 3, kArchived);
  filed_archive.SetInFolder(true);
  // Archived and filed at once: the Archived view must leave it out, although the conference list
  // would count it.
  Add(filed_archive);

  struct Case {
    const char* name;
    ViewKind kind;
    std::vector<std::size_t> expected;
  };
  const Case cases[] = {
      {"recent", ViewKind::kRecent, {plain}},
      {"archived", ViewKind::kArchived, {archived}},
      {"outgoing", ViewKind::kOutgoing, {outgoing}},
      {"personal", ViewKind::kPersonal, {plain}},
      {"chronicle", ViewKind::kChronicle, {chronicle}},
  };
  for (const Case& c : cases) {
    // The conference comes before the BBS in the arguments: conference 3 of BBS 1.
    const View v = BuildConferenceView(c.kind, list_, registry_, config_, 3, 1);
    EXPECT_EQ(Positions(v), c.expected) << c.name;
    EXPECT_EQ(v.key(), SortKey::kSubject) << c.name;
  }
}

// The Recent view expires Archived messages of any conference; the Archived
// view expires every message; the other views expire nothing.
TEST_F(ViewTest, ExpiryCheckRunsWhereTheKindAppliesIt) {
  struct Case {
    const char* name;
    ViewKind kind;
    bool archived_expired;
    bool recent_expired;
  };
  const Case cases[] = {
      {"recent", ViewKind::kRecent, true, false},
      {"archived", ViewKind::kArchived, true, true},
      {"outgoing", ViewKind::kOutgoing, false, false},
      {"personal", ViewKind::kPersonal, false, false},
      {"chronicle", ViewKind::kChronicle, false, false},
  };
  // The flag set by one build would remain for the next, so each kind gets its own list.
  for (const Case& c : cases) {
    MessageList list;
    // The build below asks for conference 3 of BBS 1, so none of these messages can appear in the
    // view. A Deleted flag on them shows that the expiry check runs before that filter.
    MessageEntry archived = Entry(2, 8, kArchived);  // other BBS and conference
    archived.ArchiveOption = kArchiveExpire;
    archived.ExpiryDate = 0;  // 0 lies before now
    MessageEntry recent = Entry(2, 8, kPlain);
    recent.ArchiveOption = kArchiveExpire;
    recent.ExpiryDate = kYesterday;
    MessageEntry not_yet = Entry(2, 8, kArchived);
    not_yet.ArchiveOption = kArchiveExpire;
    not_yet.ExpiryDate = kTomorrow;
    const std::size_t a = list.Append(archived);
    const std::size_t r = list.Append(recent);
    const std::size_t n = list.Append(not_yet);
    (void)BuildConferenceView(c.kind, list, registry_, config_, 3, 1);
    EXPECT_EQ(list.At(a)->IsDeleted(), c.archived_expired) << c.name;
    EXPECT_EQ(list.At(r)->IsDeleted(), c.recent_expired) << c.name;
    // An expiry date still to come must leave the message alone in all five kinds.
    EXPECT_FALSE(list.At(n)->IsDeleted()) << c.name;
  }
}

TEST_F(ViewTest, FolderViewTakesItsFolderFromEveryBbs) {
  MessageEntry a = Entry(1, 3, kInFolder);
  a.FolderNumber = 2;
  // Archived as well as filed, and on another BBS: neither matters to a folder view.
  MessageEntry b = Entry(2, 5, kArchived);
  b.SetInFolder(true);
  b.FolderNumber = 2;
  MessageEntry other_folder = Entry(1, 3, kInFolder);
  other_folder.FolderNumber = 3;
  // Copied while a is still in InFolder state with folder 2, so the Deleted flag is the one
  // difference between them.
  MessageEntry deleted = a;
  deleted.SetDeleted(true);
  MessageEntry number_only = Entry(1, 3, kPlain);  // FolderNumber without InFolder
  number_only.FolderNumber = 2;
  const std::size_t pa = Add(a);
  const std::size_t pb = Add(b);
  Add(other_folder);
  Add(deleted);
  Add(number_only);
  EXPECT_EQ(Positions(BuildFolderView(list_, 2)), (std::vector<std::size_t>{pa, pb}));
}

// Conference and BBS are fixed at 1, so the entries differ just in the fields that the sort keys
// read.
MessageEntry Numbered(std::int32_t number, std::string_view subject, std::string_view from = "",
                      std::string_view to = "") {
  MessageEntry e = MakeEntry(number, 1, 1);
  e.Subject = subject;
  e.FromName = from;
  e.ToName = to;
  return e;
}

TEST_F(ViewTest, SubjectKeyIgnoresReplyPrefixAndLetterCase) {
  const std::size_t plain5 = Add(Numbered(5, "Hello"));
  const std::size_t capital_re = Add(Numbered(1, "RE: Hello"));
  const std::size_t reply3 = Add(Numbered(3, "Re: Hello"));
  const std::size_t lower4 = Add(Numbered(4, "hello"));
  const std::size_t short_re = Add(Numbered(9, "Re:"));  // not longer than 3: kept
  // kSubjectRe and kSubject build their key in the same branch, so this order holds for both.
  View view(list_, SortKey::kSubjectRe);
  // The three forms of hello share the key "HELLO" and fall back to their numbers 3, 4 and 5. "RE:
  // Hello" is not stripped, because the prefix is matched in exact case, and so sorts under R.
  view.InsertAll({plain5, capital_re, reply3, lower4, short_re});
  // "RE:" is a prefix of "RE: HELLO" and sorts in front of it.
  EXPECT_EQ(Positions(view),
            (std::vector<std::size_t>{reply3, lower4, plain5, short_re, capital_re}));
  // Four characters are dropped without looking at the fourth, so the x goes too and nothing is
  // left.
  EXPECT_EQ(NormalisedSubject("Re:x"), "");
  // Upper-casing covers a to z; the byte 0xE9 passes through unchanged.
  EXPECT_EQ(NormalisedSubject("Re: caf\xe9"), "CAF\xe9");
}

TEST_F(ViewTest, NameKeysAreCaseSensitiveBytewiseThenNumber) {
  const std::size_t bob = Add(Numbered(1, "", "bob", "bob"));
  const std::size_t alice2 = Add(Numbered(2, "", "alice", "alice"));
  const std::size_t alice_upper = Add(Numbered(3, "", "Alice", "Alice"));
  const std::size_t alice1 = Add(Numbered(1, "", "alice", "alice"));
  const std::size_t al = Add(Numbered(7, "", "al", "al"));        // a prefix sorts first
  const std::size_t high = Add(Numbered(8, "", "\xe4", "\xe4"));  // bytes compare unsigned
  // "A" is 0x41 and "a" is 0x61, so Alice leads. The two entries named alice are separated by
  // their numbers 1 and 2, and 0xE4 comes last, where a signed comparison would put it first.
  const std::vector<std::size_t> expected{alice_upper, al, alice1, alice2, bob, high};
  // Each entry has the same From and To name, so one expected order serves both keys.
  for (SortKey key : {SortKey::kFrom, SortKey::kTo}) {
    View view(list_, key);
    view.InsertAll({bob, alice2, alice_upper, alice1, al, high});
    EXPECT_EQ(Positions(view), expected);
  }
}

// Inserting one at a time and all at once take different paths, a binary search and a merge, and
// must give the same order.
TEST_F(ViewTest, LaterInsertedStandsInFrontOfEquals) {
  const std::size_t local_a = Add(Numbered(0, "x"));
  const std::size_t five = Add(Numbered(5, "x"));
  const std::size_t local_b = Add(Numbered(0, "y"));
  const std::size_t minus = Add(Numbered(-2, "z"));
  const std::size_t local_c = Add(Numbered(0, "z"));

  View one_by_one(list_, SortKey::kNumber);
  for (std::size_t p : {local_a, five, local_b, minus}) one_by_one.Insert(p);
  View at_once(list_, SortKey::kNumber);
  at_once.InsertAll({local_a, five, local_b, minus});
  // By number the keys are 0, 5, 0 and -2. The second 0 goes in front of the first, and -2 goes in
  // front of both because numbers compare as signed. The subjects differ but play no part under
  // this key.
  const std::vector<std::size_t> expected{minus, local_b, local_a, five};
  EXPECT_EQ(Positions(one_by_one), expected);
  EXPECT_EQ(Positions(at_once), expected);

  one_by_one.Insert(local_c);
  // This time the view is not empty, so the added item must win the tie against items already
  // present, not just against others in the same call.
  at_once.InsertAll({local_c});
  const std::vector<std::size_t> then{minus, local_c, local_b, local_a, five};
  EXPECT_EQ(Positions(one_by_one), then);
  EXPECT_EQ(Positions(at_once), then);
}

TEST_F(ViewTest, ResortByNumberPutsLocalMessagesFirstAndDropsDeleted) {
  const std::size_t b = Add(Numbered(12, "b"));
  const std::size_t local = Add(Numbered(0, "c"));
  const std::size_t a = Add(Numbered(11, "a"));
  const std::size_t gone = Add(Numbered(1, "d"));
  View view(list_, SortKey::kSubject);
  view.InsertAll({b, local, a, gone});
  EXPECT_EQ(Positions(view), (std::vector<std::size_t>{a, b, local, gone}));
  // The view does not react to the flag by itself; the position stays until Resort filters it out.
  list_.At(gone)->SetDeleted(true);
  view.Resort(SortKey::kNumber);
  EXPECT_EQ(view.key(), SortKey::kNumber);
  // By number the rest read 0, 11, 12. The deleted message, number 1, would have stood second.
  EXPECT_EQ(Positions(view), (std::vector<std::size_t>{local, a, b}));
}

TEST_F(ViewTest, MessageAtReadsThroughTheListAndAnswersNullForRemovedSlots) {
  const std::size_t a = Add(Numbered(1, "a"));
  const std::size_t b = Add(Numbered(2, "b"));
  View view(list_, SortKey::kNumber);
  view.InsertAll({a, b});
  EXPECT_EQ(view.MessageAt(1)->MessageNumber, 2);
  list_.Remove(a);
  // Removing a message empties its slot without shifting the others, so the view still has two
  // positions and the first one now answers null.
  EXPECT_EQ(view.MessageAt(0), nullptr);
  // Position 2 is past the end of the view, which gives the same null as a removed message.
  EXPECT_EQ(view.MessageAt(2), nullptr);
}

TEST_F(ViewTest, ProcessViewKeepsOnlyMessagesWithoutAnOption) {
  struct Case {
    std::uint16_t option;
    bool stays;
    bool archived;
    bool deleted;
  };
  // Row order is also view order, because each message takes its row index as its number. The
  // three rows that leave are adjacent, and none of them may be skipped.
  const Case cases[] = {
      {kArchiveNone, true, false, false},
      {kArchiveDiscard, false, false, true},
      {kArchiveKeep, false, true, false},
      {kArchiveExpire, false, true, false},
  };
  View view(list_, SortKey::kNumber);
  std::vector<std::size_t> positions;
  for (const Case& c : cases) {
    // positions has not grown yet at this point, so its size is the index of the current row.
    MessageEntry e = Numbered(static_cast<std::int32_t>(positions.size()), "s");
    e.ArchiveOption = c.option;
    positions.push_back(Add(e));
  }
  // Two neighbours that both leave: the walk must not step over the second.
  view.InsertAll(positions);
  ProcessView(view);
  std::vector<std::size_t> stayed;
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    // Read through the list rather than the view, since most of these messages have left the view
    // by now.
    const EntryPtr e = list_.At(positions[i]);
    EXPECT_EQ(e->IsArchived(), cases[i].archived) << i;
    EXPECT_EQ(e->IsDeleted(), cases[i].deleted) << i;
    if (cases[i].stays) stayed.push_back(positions[i]);
  }
  EXPECT_EQ(Positions(view), stayed);
}

}  // namespace
}  // namespace qp

namespace qp {
namespace {

TEST_F(ViewTest, BoardViewsGatherEveryConferenceAndSortByDate) {
  // Takes the entry by value and returns it, so a dated entry can be made inside the call to Add.
  auto dated = [](MessageEntry e, int day) {
    e.Date = PackDate({2024, 5, day, 8, 0, 0});
    return e;
  };
  const std::size_t a = Add(dated(Entry(1, 1, kPlain, "Joe User"), 9));
  const std::size_t b = Add(dated(Entry(1, 2, kPlain), 3));
  Add(Entry(1, 3, kOutgoing));
  // Dated between the two messages of BBS 1, so a view over all boards must interleave them: b on
  // the 3rd, c on the 5th, a on the 9th.
  const std::size_t c = Add(dated(Entry(2, 1, kPlain, "Ann"), 5));
  Add(Entry(1, 4, kDeleted, "Joe User"));

  struct Case {
    ViewKind kind;
    std::int32_t bbs;
    std::vector<std::size_t> want;  // by date
  };
  // In the Personal row each message is compared with the user of its own board, Ann for c and Joe
  // for a. The last row is empty because the one outgoing message belongs to BBS 1.
  for (const Case& t : {Case{ViewKind::kRecent, 1, {b, a}}, Case{ViewKind::kRecent, 0, {b, c, a}},
                        Case{ViewKind::kPersonal, 0, {c, a}}, Case{ViewKind::kOutgoing, 2, {}}}) {
    const View v = BuildBoardView(t.kind, list_, registry_, config_, t.bbs, SortKey::kDate);
    EXPECT_EQ(Positions(v), t.want) << static_cast<int>(t.kind) << " " << t.bbs;
  }
}

}  // namespace
}  // namespace qp
