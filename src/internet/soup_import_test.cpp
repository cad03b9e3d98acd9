#include "internet/soup_import.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "testing/recording_notifier.h"
#include "testing/test_support.h"

namespace qp {
namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

std::string Rnews(const std::string& text) {
  return "#! rnews " + std::to_string(text.size()) + "\n" + text;
}

std::string Binary(const std::string& text) {
  const auto n = static_cast<std::uint32_t>(text.size());
  return std::string{static_cast<char>(n >> 24), static_cast<char>(n >> 16),
                     static_cast<char>(n >> 8), static_cast<char>(n)} +
         text;
}

class SoupImportTest : public ::testing::Test {
 protected:
  SoupImportTest() {
    fs::create_directory(soup_);
    base_.Create();
  }
  SoupImportTarget Target() {
    SoupImportTarget t{base_, list_, registry_, "me@example.org"};
    t.notifier = &notifier_;
    return t;
  }
  void Write(const std::string& name, const std::string& bytes) {
    testing::WriteAll(soup_ / name, bytes);
  }
  std::vector<MessageEntry> Entries() const {
    std::vector<MessageEntry> out;
    list_.ForEach([&](std::size_t, MessageEntry& e) { out.push_back(e); });
    return out;
  }
  Lines Text(const MessageEntry& e) {
    Lines lines;
    EXPECT_TRUE(base_.ReadMessageText(e, lines));
    return lines;
  }

  testing::TempDir data_;
  fs::path soup_ = data_ / "soup";
  MessageBase base_{data_.path()};
  MessageList list_;
  Registry registry_;
  testing::RecordingNotifier notifier_{testing::PercentEvents::kEach};
  ImportGate gate_;
  testing::ScopedClock clock_{{2026, 12, 16, 10, 0, 0}};
  ScopedZoneHours zone_{0};
};

TEST_F(SoupImportTest, ImportsEveryAreaIntoTheUsenetSource) {
  Write("AREAS",
        "NEWS1\tcomp.os.os2.misc\tun\n"
        "MAIL1\tEmail\tm\n"
        "not an area line\n"
        "news2\tCOMP.OS.OS2.MISC\tB\n"
        "N3\tlast.group\tu\n");
  Write("NEWS1.MSG",
        Rnews("From: Jane Doe <jane@x.org>\nSubject: first\nDate: 6 Mar 1996 14:03:08 GMT\n"
              "Message-ID: <1@x>\n\nhello\n") +
            Rnews("From: bob@y.org (Bob)\nSubject: second\n\nworld\n"));
  Write("MAIL1.MSG",
        "From carol@z.org Thu Mar  7 14:03:09 1996\n"
        "From: Carol <carol@z.org>\nTo: me@example.org\nSubject: mail\n\nmail body\n");
  Write("news2.msg", Binary("From: Dan <dan@w.org>\nSubject: binary\n\nb\n"));

  SoupImportTarget target = Target();
  const SoupImportSummary summary = RunSoupImport(target, gate_, soup_);
  EXPECT_EQ(summary.messages_stored, 4);
  EXPECT_EQ(summary.areas_read, 4);
  EXPECT_EQ(summary.last_percent, 100);

  // The areas' files and AREAS are gone.
  EXPECT_TRUE(fs::is_empty(soup_));

  const BbsTable boards = registry_.Snapshot();
  const BbsEntry* site = boards.FindById("Usenet");
  ASSERT_NE(site, nullptr);
  EXPECT_EQ(site->Kind.View(), "SOUP");
  EXPECT_EQ(site->UserName.View(), "me@example.org");
  EXPECT_EQ(site->MessageCounter, 4);
  ASSERT_EQ(site->conferences.size(), 3u);
  const ConferenceEntry* news = site->conferences.Find(0);
  EXPECT_EQ(news->Name.View(), "comp.os.os2.misc");
  EXPECT_FALSE(news->MailArea);
  EXPECT_TRUE(news->InternetConference);
  EXPECT_EQ(news->ArchiveOption, 4);
  EXPECT_EQ(site->conferences.Find(1)->Name.View(), "Email");
  EXPECT_TRUE(site->conferences.Find(1)->MailArea);
  EXPECT_EQ(site->conferences.Find(2)->Name.View(), "last.group");

  const std::vector<MessageEntry> entries = Entries();
  ASSERT_EQ(entries.size(), 4u);
  struct Expect {
    int number, conference;
    const char* from;
    const char* subject;
  };
  const Expect expect[] = {{1, 0, "Jane Doe ", "first"},
                           {2, 0, "Bob", "second"},
                           {3, 1, "carol@z.org", "mail"},  // mail areas show the address
                           {4, 0, "Dan ", "binary"}};
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(entries[i].MessageNumber, expect[i].number);
    EXPECT_EQ(entries[i].ConferenceNumber, expect[i].conference);
    EXPECT_EQ(entries[i].BbsNumber, site->BbsNumber);
    EXPECT_EQ(entries[i].FromName.View(), expect[i].from);
    EXPECT_EQ(entries[i].Subject.View(), expect[i].subject);
    EXPECT_EQ(entries[i].Flags(), 0);
  }
  EXPECT_EQ(entries[0].MessageId.View(), "<1@x>");
  EXPECT_EQ(entries[0].Date, PackDate({1996, 3, 6, 14, 3, 8}));
  EXPECT_EQ(entries[1].Date, PackDate({2026, 12, 16, 10, 0, 0}));  // no Date: when it arrived
  EXPECT_EQ(entries[2].ToName.View(), "me@example.org");
  EXPECT_EQ(Text(entries[0]),
            (Lines{"From: Jane Doe <jane@x.org>", "Subject: first", "Date: 6 Mar 1996 14:03:08 GMT",
                   "Message-ID: <1@x>", "", "hello"}));

  // The index and the registry reached the disk.
  EXPECT_EQ(fs::file_size(base_.IndexPath()), 4 * kMessageEntrySize);
  BbsTable reloaded;
  (void)reloaded.Load(data_.path(), "me@example.org");
  ASSERT_NE(reloaded.FindById("Usenet"), nullptr);
  EXPECT_EQ(reloaded.FindById("Usenet")->MessageCounter, 4);
  EXPECT_EQ(reloaded.FindById("Usenet")->conferences.size(), 3u);

  // Progress after area k of 4 in 5 lines: (k + 1) * 100 div 5.
  EXPECT_EQ(notifier_.events(), (Lines{"busy", "open", "text Importing Usenet Messages", "0%",
                                       "40%", "60%", "80%", "100%", "close", "idle"}));
}

TEST_F(SoupImportTest, ExistingSiteKeepsItsConferenceNumbersAndCounter) {
  BbsEntry site;
  site.BbsNumber = 3;
  site.Kind = kKindSoup;
  site.BbsId = kSoupBbsId;
  site.UserName = "me@example.org";
  site.MessageCounter = 10;
  site.conferences.Add(0, "alt.a", false, true, 4);
  site.conferences.Add(1, "alt.b", false, true, 2);
  registry_.Write([&](BbsTable& boards) { boards.Insert(std::move(site)); });

  Write("AREAS", "B\tALT.B\tu\nN\talt.new\tu\n");
  Write("B.MSG", Rnews("Subject: b\n\nx\n"));
  Write("N.MSG", Rnews("Subject: n\n\ny\n"));
  SoupImportTarget target = Target();
  (void)ImportSoupPacket(target, soup_);

  const BbsTable boards = registry_.Snapshot();
  const BbsEntry* after = boards.FindById("Usenet");
  EXPECT_EQ(after->BbsNumber, 3);
  EXPECT_EQ(after->conferences.Find(1)->Name.View(), "alt.b");
  EXPECT_EQ(after->conferences.Find(1)->ArchiveOption, 2);
  EXPECT_EQ(after->conferences.Find(2)->Name.View(), "alt.new");
  EXPECT_EQ(after->MessageCounter, 12);
  const std::vector<MessageEntry> entries = Entries();
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].ConferenceNumber, 1);
  EXPECT_EQ(entries[0].MessageNumber, 11);
  EXPECT_EQ(entries[1].ConferenceNumber, 2);
  EXPECT_EQ(entries[1].MessageNumber, 12);
}

TEST_F(SoupImportTest, PrefixesNeverLeaveTheSoupDirectory) {
  testing::WriteAll(data_ / "outside.MSG", Rnews("Subject: outside\n\nx\n"));
  Write("AREAS",
        "..\tevil\tu\n"
        "\tempty\tu\n"
        "../outside\tslash\tu\n"
        "ok\tgood\tu\n");
  Write("ok.MSG", Rnews("Subject: good\n\nx\n"));
  SoupImportTarget target = Target();
  const SoupImportSummary summary = ImportSoupPacket(target, soup_);
  ASSERT_EQ(summary.problems.size(), 2u);
  EXPECT_NE(summary.problems[0].find("line 1"), std::string::npos);
  EXPECT_NE(summary.problems[1].find("line 2"), std::string::npos);
  EXPECT_EQ(summary.messages_stored, 1);
  EXPECT_TRUE(fs::exists(data_ / "outside.MSG"));
  EXPECT_FALSE(fs::exists(soup_ / "AREAS"));
}

TEST(ParseAreasLine, EncodingLettersAndInheritance) {
  struct Case {
    const char* line;
    bool has_previous;
    SoupFormat format;
    bool mail;
    const char* prefix;
    const char* name;
  };
  const SoupArea previous{"P", "prev", SoupFormat::kBinary, false};
  const Case cases[] = {
      {"a\tnews\tu", false, SoupFormat::kNewsBatch, false, "a", "news"},
      {"a\tmail\tmn", false, SoupFormat::kMailbox, true, "a", "mail"},
      {"a\tbin\tbn\textra", false, SoupFormat::kBinary, true, "a", "bin"},
      {"a\tBIN\tBn", false, SoupFormat::kBinary, false, "a", "BIN"},
      {"a\tother\tx", true, SoupFormat::kBinary, false, "a", "other"},
      {"a\tfirst\tx", false, SoupFormat::kMailbox, true, "a", "first"},
      {"a\tno encoding\r", true, SoupFormat::kBinary, false, "a", "no encoding"},
      {"c:\\x/y\tname\tu\r", false, SoupFormat::kNewsBatch, false, "c__x_y", "name"},
  };
  for (const Case& c : cases) {
    SoupArea area;
    ASSERT_TRUE(ParseAreasLine(c.line, c.has_previous ? &previous : nullptr, area)) << c.line;
    EXPECT_EQ(area.format, c.format) << c.line;
    EXPECT_EQ(area.mail_kind, c.mail) << c.line;
    EXPECT_EQ(area.prefix, c.prefix) << c.line;
    EXPECT_EQ(area.name, c.name) << c.line;
  }
  SoupArea area;
  EXPECT_FALSE(ParseAreasLine("no tab here", nullptr, area));
}

TEST_F(SoupImportTest, HeaderBlockOfMoreThan128LinesIsStoredWhole) {
  std::string header;
  for (int i = 0; i < 130; ++i) header += "X-Trace: " + std::to_string(i) + "\n";
  Write("AREAS", "A\tgroup\tu\n");
  Write("A.MSG", Rnews(header + "Subject: late\n\nbody\n"));
  SoupImportTarget target = Target();
  (void)ImportSoupPacket(target, soup_);
  const std::vector<MessageEntry> entries = Entries();
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].Subject.View(), "late");
  const Lines text = Text(entries[0]);
  ASSERT_EQ(text.size(), 133u);
  EXPECT_EQ(text[129], "X-Trace: 129");
  EXPECT_EQ(text[130], "Subject: late");
  EXPECT_EQ(text[131], "");
  EXPECT_EQ(text[132], "body");
}

TEST_F(SoupImportTest, DirectoriesWhereFilesBelongAreNotRead) {
  fs::create_directory(soup_ / "AREAS");
  SoupImportTarget target = Target();
  SoupImportSummary summary = ImportSoupPacket(target, soup_);
  EXPECT_FALSE(summary.areas_found);
  ASSERT_EQ(summary.problems.size(), 1u);
  EXPECT_NE(registry_.Snapshot().FindById("Usenet"),
            nullptr);  // the source exists, its counter saved
  fs::remove(soup_ / "AREAS");

  Write("AREAS", "D\tgroup\tu\nok\tgood\tu\n");
  fs::create_directory(soup_ / "D.MSG");
  Write("ok.MSG", Rnews("Subject: good\n\nx\n"));
  summary = ImportSoupPacket(target, soup_);
  EXPECT_EQ(summary.messages_stored, 1);
  EXPECT_EQ(summary.areas_read, 2);
}

TEST_F(SoupImportTest, AreasThatCannotBeDeletedIsToldAndNotReadTwice) {
  Write("AREAS", "A\tgroup\tu\n");
  Write("A.MSG", Rnews("Subject: once\n\nx\n"));
  SoupImportTarget target = Target();
  target.remove_file = [](const fs::path& file, std::error_code& ec) {
    if (file.filename() == "AREAS") {
      ec = std::make_error_code(std::errc::permission_denied);
      return false;
    }
    return fs::remove(file, ec);
  };
  SoupImportSummary summary = ImportSoupPacket(target, soup_);
  EXPECT_EQ(summary.messages_stored, 1);
  ASSERT_EQ(summary.problems.size(), 1u);
  EXPECT_NE(summary.problems[0].find("AREAS"), std::string::npos);
  EXPECT_NE(summary.problems[0].find("could not be deleted"), std::string::npos);
  ASSERT_TRUE(fs::exists(soup_ / "AREAS"));

  // The next import finds AREAS again but not the message file it read.
  summary = ImportSoupPacket(target, soup_);
  EXPECT_EQ(summary.messages_stored, 0);
  EXPECT_EQ(Entries().size(), 1u);
  EXPECT_EQ(registry_.Snapshot().FindById("Usenet")->conferences.size(), 1u);
}

TEST_F(SoupImportTest, FilterGivenMarksMatchingMessagesDeleted) {
  class SubjectFilter : public MessageFilter {
   public:
    bool Matches(const MessageEntry& e, const TextLines&) const override {
      return e.Subject.View() == "spam";
    }
  } filter;
  Write("AREAS", "A\tgroup\tu\n");
  Write("A.MSG", Rnews("Subject: spam\n\nx\n") + Rnews("Subject: ham\n\ny\n"));
  SoupImportTarget target = Target();
  target.filter = &filter;
  (void)ImportSoupPacket(target, soup_);
  const std::vector<MessageEntry> entries = Entries();
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_TRUE(entries[0].IsDeleted());
  EXPECT_FALSE(entries[1].IsDeleted());
}

// Without a filter the texts go straight from the packet into the text
// file; with one they are read as lines first. Both store the same bytes.
TEST_F(SoupImportTest, TextsStoredTheSameWithAndWithoutAFilter) {
  class NoFilter : public MessageFilter {
   public:
    bool Matches(const MessageEntry&, const TextLines&) const override { return false; }
  } matches_nothing;
  std::string many_headers;
  for (int i = 0; i < 140; ++i) many_headers += "X-H" + std::to_string(i) + ": v\r\n";
  std::string news;
  for (int i = 0; i < 150; ++i) {  // more messages than one store takes
    news += Rnews("Subject: m" + std::to_string(i) + "\nDate: 6 Mar 1996 14:03:08 GMT\n\n" +
                  "a\tb\r\n" + std::string(static_cast<std::size_t>(i * 7), 'x') + "\n" +
                  std::string("n\0l\n", 4) + "last");
  }
  const std::string mail = "From a@b x\n" + many_headers + "\nbody\n\tt\nFrom a@b y\n" +
                           "Subject: " + std::string(300, 's') + "\n\n" + std::string(600, 'y');
  std::vector<std::vector<unsigned char>> files[2];
  for (int run = 0; run < 2; ++run) {
    testing::TempDir data;
    fs::create_directory(data / "soup");
    testing::WriteAll(data / "soup" / "AREAS", "N\tgroup\tu\nM\tEmail\tm\n");
    testing::WriteAll(data / "soup" / "N.MSG", news);
    testing::WriteAll(data / "soup" / "M.MSG", mail);
    MessageBase base(data.path());
    base.Create();
    MessageList list;
    Registry registry;
    SoupImportTarget target{base, list, registry, "me@example.org"};
    if (run == 1) target.filter = &matches_nothing;
    EXPECT_EQ(ImportSoupPacket(target, data / "soup").messages_stored, 152);
    files[run] = {testing::ReadAll(base.TextPath()), testing::ReadAll(base.IndexPath())};
  }
  EXPECT_TRUE(files[0][0] == files[1][0]);  // the text file
  EXPECT_TRUE(files[0][1] == files[1][1]);  // the index records
}

class SoupImportThreaded : public SoupImportTest {
 protected:
  // A target whose batches are each held `hold` as they are stored, and
  // which notes at each message file's deletion how many messages were
  // stored by then (in stored_when_deleted_).
  SoupImportTarget SlowStoresNotingDeletions(std::chrono::milliseconds hold) {
    MessageBaseHooks hooks;
    hooks.records_appended = [hold] { std::this_thread::sleep_for(hold); };
    base_.SetHooksForTesting(std::move(hooks));
    SoupImportTarget target = Target();
    target.remove_file = [this](const fs::path& file, std::error_code& ec) {
      if (file.filename() != "AREAS") stored_when_deleted_.push_back(list_.Count());
      return fs::remove(file, ec);
    };
    return target;
  }

  // Written by whichever thread deletes a file, one deletion at a time.
  std::vector<std::size_t> stored_when_deleted_;
};

// The import command's worker, on a thread of its own as the program runs it
// and joined when the import has ended.
TEST_F(SoupImportThreaded, RunSoupImportOnAWorkerThread) {
  Write("areas", "A\tgroup\tu\n");  // names are matched without regard to case
  Write("a.msg", Rnews("Subject: one\n\nx\n"));
  SoupImportTarget target = Target();
  SoupImportSummary summary;
  std::thread worker([&] { summary = RunSoupImport(target, gate_, soup_); });
  worker.join();
  EXPECT_EQ(summary.messages_stored, 1);
  EXPECT_FALSE(gate_.busy());
  EXPECT_TRUE(fs::is_empty(soup_));
  const Lines events = notifier_.events();
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.front(), "busy");
  EXPECT_EQ(events.back(), "idle");
}

TEST_F(SoupImportThreaded, AMessageFileIsDeletedOnlyOnceItsMessagesAreStored) {
  // Batches are stored on a thread of their own while the next is read;
  // each store is held a little, so a message file deleted as soon as it
  // was read would go before its last messages were stored. A file named
  // twice in AREAS is read once.
  std::string news, mail;
  for (int i = 0; i < 150; ++i) {
    news += Rnews("Subject: news " + std::to_string(i) + "\n\nbody\n");
    mail += Binary("To: me@example.org\nSubject: mail " + std::to_string(i) + "\n\nbody\n");
  }
  Write("AREAS", "N\tgroup\tu\nN\tgroup\tu\nM\tEmail\tb\n");
  Write("N.MSG", news);
  Write("M.MSG", mail);
  SoupImportTarget target = SlowStoresNotingDeletions(std::chrono::milliseconds(5));
  const SoupImportSummary summary = ImportSoupPacket(target, soup_);
  EXPECT_EQ(summary.messages_stored, 300);
  // Each is deleted as soon as its last message is stored.
  EXPECT_EQ(stored_when_deleted_, (std::vector<std::size_t>{150, 300}));
  const std::vector<MessageEntry> entries = Entries();
  ASSERT_EQ(entries.size(), 300u);
  for (int i = 0; i < 300; ++i) {
    const std::string subject = (i < 150 ? "news " : "mail ") + std::to_string(i % 150);
    EXPECT_EQ(entries[i].Subject.Str(), subject);
    EXPECT_EQ(entries[i].MessageNumber, i + 1);
    EXPECT_EQ(Text(entries[i]).back(), "body") << i;
  }
}

TEST_F(SoupImportThreaded, ReadingFarAheadWaitsAndTheOrderHolds) {
  // With no room to read ahead, the thread reading the next file hands over
  // each batch and then stores the batches before it or waits for them, so
  // the messages still come in AREAS order, numbered in that order, and
  // each file goes once its own messages are stored.
  const std::string prefixes = "ABCD";
  std::string areas;
  for (char p : prefixes) {
    areas += std::string(1, p) + "\tgroup." + p + "\tu\n";
    std::string news;
    for (int i = 0; i < 300; ++i) {
      news += Rnews("Subject: " + std::string(1, p) + std::to_string(i) + "\n\nbody\n");
    }
    Write(std::string(1, p) + ".MSG", news);
  }
  Write("AREAS", areas);
  SoupImportTarget target = SlowStoresNotingDeletions(std::chrono::milliseconds(1));
  target.read_ahead_bytes = 1;
  const SoupImportSummary summary = ImportSoupPacket(target, soup_);
  EXPECT_EQ(summary.messages_stored, 1200);
  EXPECT_EQ(stored_when_deleted_, (std::vector<std::size_t>{300, 600, 900, 1200}));
  const std::vector<MessageEntry> entries = Entries();
  ASSERT_EQ(entries.size(), 1200u);
  for (int i = 0; i < 1200; ++i) {
    EXPECT_EQ(entries[i].Subject.Str(), prefixes[i / 300] + std::to_string(i % 300)) << i;
    EXPECT_EQ(entries[i].MessageNumber, i + 1);
    EXPECT_EQ(entries[i].ConferenceNumber, i / 300);
  }
  EXPECT_EQ(notifier_.events(), (Lines{"0%", "50%", "75%", "100%", "100%"}));
}

}  // namespace
}  // namespace qp
