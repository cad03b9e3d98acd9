// What a SOUP import stores when articles and mails come again (the packet
// imported twice, an article crossposted to two groups, a message file
// holding a message twice) and what its summary tells the user.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "internet/soup_import.h"
#include "msgbase/filters.h"
#include "testing/faulty_disk.h"
#include "testing/recording_notifier.h"
#include "testing/test_support.h"
#include "util/file_ops.h"

namespace qp {
namespace {

namespace fs = std::filesystem;

std::string Rnews(const std::string& text) {
  return "#! rnews " + std::to_string(text.size()) + "\n" + text;
}

// An article of `from` with a subject, and a Message-ID and a Date line
// when they are given.
// "<" prefix number "@" domain ">".
std::string MessageIdOf(std::string_view prefix, int number, std::string_view domain) {
  std::string id = "<";
  id.append(prefix).append(std::to_string(number)).append("@").append(domain).append(">");
  return id;
}

std::string Article(const std::string& subject, const std::string& id,
                    const std::string& date = "6 Mar 1996 14:03:08 GMT",
                    const std::string& from = "Jane <jane@x.org>") {
  std::string text = "From: " + from + "\nSubject: " + subject + "\n";
  if (!id.empty()) text += "Message-ID: " + id + "\n";
  if (!date.empty()) text += "Date: " + date + "\n";
  return Rnews(text + "\nText of " + subject + "\n");
}

// A data directory with a new message base, an empty registry and its
// SOUP directory.
struct SoupWorld {
  SoupWorld() {
    fs::create_directory(soup);
    base.Create();
  }
  SoupImportTarget Target() {
    SoupImportTarget t{base, list, registry, "me@example.org"};
    t.notifier = &notifier;
    return t;
  }
  void Write(const std::string& name, const std::string& bytes) {
    testing::WriteAll(soup / name, bytes);
  }
  // Imports the SOUP directory as the command does; returns its summary.
  ImportSummary Import() {
    SoupImportTarget target = Target();
    const SoupImportSummary summary = RunSoupImport(target, gate, soup);
    EXPECT_EQ(summary.arrivals, notifier.summaries().back());
    return summary.arrivals;
  }
  // How often each (conference, subject) is in the base, not deleted.
  std::map<std::pair<std::int32_t, std::string>, int> Held() const {
    std::map<std::pair<std::int32_t, std::string>, int> held;
    list.ForEach([&](std::size_t, const MessageEntry& e) {
      if (!e.IsDeleted()) ++held[{e.ConferenceNumber, e.Subject.Str()}];
    });
    return held;
  }

  testing::TempDir data;
  fs::path soup = data / "soup";
  MessageBase base{data.path()};
  MessageList list;
  Registry registry;
  testing::RecordingNotifier notifier;
  ImportGate gate;
  testing::ScopedClock clock{{2026, 12, 16, 10, 0, 0}};
  ScopedZoneHours zone{0};
};

TEST(SoupArrivals, ImportingThePacketAgainStoresNothingAndSaysSo) {
  SoupWorld w;
  const std::string areas = "N\tcomp.os.misc\tu\nM\tEmail\tm\n";
  const std::string news = Article("one", "<1@x>") + Article("two", "<2@x>");
  const std::string mail =
      "From jane@x.org Thu Mar  7 14:03:09 1996\nFrom: Jane <jane@x.org>\nTo: me@example.org\n"
      "Subject: mail\nMessage-ID: <3@x>\n\nmail body\n";
  for (int run = 0; run < 2; ++run) {
    w.Write("AREAS", areas);
    w.Write("N.MSG", news);
    w.Write("M.MSG", mail);
    (void)w.Import();
    EXPECT_TRUE(fs::is_empty(w.soup)) << run;
  }
  const std::vector<ImportSummary> told = w.notifier.summaries();
  ASSERT_EQ(told.size(), 2u);
  EXPECT_EQ(SummaryLine(told[0]), "SOUP packet: 3 messages stored (1 to you)");
  EXPECT_EQ(SummaryLine(told[1]), "SOUP packet: all 3 messages were already in the base");
  EXPECT_EQ(w.list.Count(), 3u);
}

TEST(SoupArrivals, ACrosspostedArticleStaysInEachGroupAndOnceInEach) {
  SoupWorld w;
  // The same article in two groups is kept in both; in one group's file
  // twice (and again later, past a batch of 128), it is kept once there.
  std::string first = Article("crossposted", "<x@y>");
  for (int i = 0; i < 200; ++i)
    first += Article("filler " + std::to_string(i), MessageIdOf("f", i, "y"));
  first += Article("crossposted again", "<x@y>");  // the same Message-ID
  w.Write("AREAS", "A\tcomp.a\tu\nB\tcomp.b\tu\n");
  w.Write("A.MSG", Article("crossposted", "<x@y>") + first);
  w.Write("B.MSG", Article("crossposted", "<x@y>"));
  const ImportSummary s = w.Import();
  EXPECT_EQ(s.stored, 202);
  EXPECT_EQ(s.duplicates, 2);
  const auto held = w.Held();
  EXPECT_EQ(held.at({0, "crossposted"}), 1);
  EXPECT_EQ(held.at({1, "crossposted"}), 1);
  EXPECT_EQ(held.count({0, "crossposted again"}), 0u);
  ASSERT_EQ(s.conferences.size(), 2u);
  EXPECT_EQ(s.conferences[0], (ConferenceArrival{0, "comp.a", 201, 0}));
  EXPECT_EQ(s.conferences[1], (ConferenceArrival{1, "comp.b", 1, 0}));
}

TEST(SoupArrivals, WithoutAMessageIdTheDateSenderAndSubjectTellTable) {
  struct Case {
    const char* name;
    std::string second;  // after Article("same", "") in the same file
    bool stored;
  };
  const Case cases[] = {
      {"the same date, sender and subject", Article("same", ""), false},
      {"another date", Article("same", "", "7 Mar 1996 14:03:08 GMT"), true},
      {"another sender", Article("same", "", "6 Mar 1996 14:03:08 GMT", "bob@y.org"), true},
      {"another subject", Article("other", ""), true},
      {"a Message-ID", Article("same", "<z@y>"), true},
  };
  for (const Case& c : cases) {
    SoupWorld w;
    w.Write("AREAS", "A\tcomp.a\tu\n");
    w.Write("A.MSG", Article("same", "") + c.second);
    const ImportSummary s = w.Import();
    EXPECT_EQ(s.stored, c.stored ? 2 : 1) << c.name;
    EXPECT_EQ(s.duplicates, c.stored ? 0 : 1) << c.name;
  }
}

TEST(SoupArrivals, AMessageWithNeitherMessageIdNorDateIsAlwaysStored) {
  SoupWorld w;
  // Dated when it arrives, nothing tells it from another one like it.
  w.Write("AREAS", "A\tcomp.a\tu\n");
  w.Write("A.MSG", Article("undated", "", "") + Article("undated", "", ""));
  EXPECT_EQ(w.Import().stored, 2);
}

TEST(SoupArrivals, WhatAFullDiskKeptOutIsStoredByTheNextPacketThatBringsIt) {
  // The next day's packet brings the same articles again, under other
  // file names. The disk fills at each step of the first import in turn;
  // the second import, on a disk with room, stores each article the first
  // did not, and none twice.
  std::string news;
  for (int i = 0; i < 300; ++i)
    news += Article("article " + std::to_string(i), MessageIdOf("", i, "x"));
  int fail_at = 1;
  int partly = 0;  // runs whose first import stored some of the messages
  for (;; ++fail_at) {
    SCOPED_TRACE("the disk is full from change " + std::to_string(fail_at));
    testing::TempDir data;
    fs::create_directories(data / "soup");
    MessageBase base(data.path());
    base.Create();
    MessageList list;
    Registry registry;
    SoupImportTarget target{base, list, registry, "me@example.org"};
    testing::WriteAll(data / "soup" / "AREAS", "A\tcomp.a\tu\n");
    testing::WriteAll(data / "soup" / "A.MSG", news);
    testing::FailingOps full(fail_at, ENOSPC);
    SoupImportSummary first;
    {
      ScopedFileOps use(full);
      first = ImportSoupPacket(target, data / "soup");
    }
    if (!full.failed()) break;
    fs::remove_all(data / "soup");
    fs::create_directories(data / "soup");
    testing::WriteAll(data / "soup" / "AREAS", "B\tcomp.a\tu\n");
    testing::WriteAll(data / "soup" / "B.MSG", news);
    const SoupImportSummary second = ImportSoupPacket(target, data / "soup");
    std::map<std::string, int> held;
    list.ForEach([&](std::size_t, const MessageEntry& e) { ++held[e.MessageId.Str()]; });
    EXPECT_EQ(held.size(), 300u);
    int doubled = 0;
    for (const auto& [id, n] : held) doubled += n != 1;
    EXPECT_EQ(doubled, 0);
    EXPECT_EQ(second.arrivals.stored + second.arrivals.duplicates, 300);
    EXPECT_EQ(first.arrivals.stored, second.arrivals.duplicates);
    partly += first.arrivals.stored > 0 && first.arrivals.stored < 300;
    if (::testing::Test::HasFailure()) break;
  }
  EXPECT_GT(fail_at, 5);  // the loop went through the whole import
  EXPECT_GT(partly, 0);
}

TEST(SoupArrivals, TheSummaryCountsByGroupThePersonalTheFilteredAndTheDuplicates) {
  SoupWorld w;
  w.Write("AREAS", "N\tcomp.a\tu\n");
  w.Write("N.MSG", Article("known", "<k@x>"));
  (void)w.Import();

  FilterLists filters;
  filters.Add(FilterKind::kSubject, "buy now");
  w.Write("AREAS", "N\tcomp.a\tu\nM\tEmail\tm\n");
  w.Write("N.MSG",
          Article("news", "<n@x>") + Article("known", "<k@x>") + Article("BUY NOW", "<spam@x>"));
  const std::string to_me =
      "From jane@x.org Thu Mar  7 14:03:09 1996\nFrom: Jane <jane@x.org>\nTo: me@example.org\n";
  w.Write("M.MSG", to_me + "Subject: a\nMessage-ID: <a@x>\n\nA\n" + to_me +
                       "Subject: b\nMessage-ID: <b@x>\n\nB\n" + to_me +
                       "Subject: a\nMessage-ID: <a@x>\n\nA\n");
  SoupImportTarget target = w.Target();
  target.filter = &filters;
  const SoupImportSummary summary = RunSoupImport(target, w.gate, w.soup);

  ImportSummary expected;
  expected.packet = "SOUP packet";
  expected.board = "Usenet";
  expected.bbs_number = 1;
  expected.stored = 3;
  expected.to_user = 2;
  expected.filtered = 1;
  expected.duplicates = 2;
  expected.conferences = {{0, "comp.a", 1, 0}, {1, "Email", 2, 2}};
  EXPECT_EQ(summary.arrivals, expected);
  EXPECT_EQ(w.notifier.summaries().back(), expected);
  EXPECT_EQ(SummaryLine(expected),
            "SOUP packet: 3 messages stored (2 to you), 1 filtered out, 2 duplicates skipped");
  EXPECT_EQ(summary.messages_stored, 4);  // the filtered one included
}

}  // namespace
}  // namespace qp
