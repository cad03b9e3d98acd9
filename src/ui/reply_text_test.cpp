/*
 * Runs the text functions that turn a text area's shown lines into the lines a reply stores, and
 * typed or file text into a board's bytes. Line breaking and board conversion are table driven: a
 * case holds input and expected output, and one parameterized body compares them. Helpers build
 * input of exact lengths, because the breaking rules turn on single characters around positions 74
 * to 76. A further test checks what must hold for a whole reply, whatever its breaks, and the last
 * one covers file lines in both directions.
 */
#include "ui/reply_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qp {
namespace {

using End = fw::DisplayLine::End;

// A line the area broke. The text must end in a blank unless the break is meant to fall inside a
// word, since without one TextToLines glues the next line straight on.
fw::DisplayLine Broke(std::string text) { return {std::move(text), End::kWrapped}; }
// A line the user ended. What is left over from it never joins the next line.
fw::DisplayLine Ended(std::string text) { return {std::move(text), End::kNewline}; }
// The final shown line, with no end behind it. Empty, it is stored as one blank, whereas an empty
// Ended line is stored as an empty string.
fw::DisplayLine Last(std::string text) { return {std::move(text), End::kNone}; }

// A run without blanks, so a length over 76 forces the cut inside a word.
std::string Xs(std::size_t n) { return std::string(n, 'x'); }

// Words of `word` characters separated by one blank, `count` of them.
std::string Words(std::size_t count, std::size_t word, char letter = 'w') {
  // The length is count * word + count - 1, with no blank at either end: Words(20, 7) has 159
  // characters.
  std::string text;
  for (std::size_t i = 0; i < count; ++i) {
    if (i > 0) text += ' ';
    text += std::string(word, letter);
  }
  return text;
}

// The name becomes part of the test's name, so it must be unique in the table and hold only
// letters, digits or underscores.
struct LinesCase {
  const char* name;
  std::vector<fw::DisplayLine> shown;
  std::vector<std::string> lines;
};

class TextToLinesTest : public ::testing::TestWithParam<LinesCase> {};

// Compares the whole vector, so a surplus, missing or reordered line fails as well as a wrong
// text.
TEST_P(TextToLinesTest, GivesTheStoredLines) {
  EXPECT_EQ(TextToLines(GetParam().shown), GetParam().lines);
}

// Words(10, 7): ten words of seven letters, 79 characters; the last blank
// among the first 75 characters is the one behind the ninth word (at 71).
const std::string kTenWords = Words(10, 7);
// What stays in front of the break: 9 * 7 + 8 = 71 characters, without the blank at 71.
const std::string kNineWords = Words(9, 7);
// What is carried: the blank at 71 is dropped, which leaves characters 72 to 78.
const std::string kTenth = std::string(7, 'w');
// Ten characters of two bytes each.
const std::string kTenAccents = [] {
  // 20 bytes but 10 characters. With 55 letters, a blank and 10 more letters the line has 76
  // characters and must stay whole; counted in bytes it would be 86 and get broken.
  std::string s;
  for (int i = 0; i < 10; ++i) s += "\xC3\xA9";
  return s;
}();

// Two traces show the limits. In ABlankAt76IsNotABreakingPoint the 86 characters have blanks at 5
// and 75; the search ends at index 74, so the break falls at 5, and the carried 80 characters
// break again at 69. In ACarriedRunOfWordsOnItsOwnIsBrokenToo the first break is at 70, and the
// carried 159 characters give lines of 71, 71 and 15.
INSTANTIATE_TEST_SUITE_P(
    Cases, TextToLinesTest,
    ::testing::Values(
        LinesCase{"EmptyTextIsOneBlank", {Last("")}, {" "}},
        LinesCase{"NoShownLineIsOneBlank", {}, {" "}},
        LinesCase{"OneLineWithoutEnd", {Last("Hello")}, {"Hello"}},
        LinesCase{"TextEndingInALineEndGetsABlankLast", {Ended("Hello"), Last("")}, {"Hello", " "}},
        LinesCase{"UserEndedLinesStayAndEmptyOnesToo",
                  {Ended("one"), Ended(""), Ended("  two  "), Last("three")},
                  {"one", "", "  two  ", "three"}},
        LinesCase{"AreaBrokenShortLinesKeepTheirBlanks",
                  {Broke("first part "), Last("second")},
                  {"first part ", "second"}},
        LinesCase{"ALongUserEndedLineGivesItsRestALineOfItsOwn",
                  {Ended(kTenWords), Last("next")},
                  {kNineWords, kTenth, "next"}},
        LinesCase{"ALongAreaBrokenLineCarriesItsRestToTheNextLine",
                  {Broke(kTenWords + " "), Last("   next line  ")},
                  {kNineWords, kTenth + " next line"}},
        LinesCase{"TheCarryIsNotGivenASecondBlank",
                  {Broke(Xs(74) + " tail "), Last("next")},
                  {Xs(74), "tail next"}},
        LinesCase{"ABlankNextLineTakesNoCarry",
                  {Broke(kTenWords + " "), Ended("   "), Last("z")},
                  {kNineWords, kTenth + " ", "   ", "z"}},
        LinesCase{"TheLastLineLongerThanALineKeepsAllItsText",
                  {Ended("a"), Last(kTenWords)},
                  {"a", kNineWords, kTenth}},
        LinesCase{"TheFrontOfABrokenLineHasAtMost74Characters",
                  {Last(Xs(74) + " " + Xs(10))},
                  {Xs(74), Xs(10)}},
        LinesCase{"ABlankAt76IsNotABreakingPoint",
                  {Last(Xs(5) + " " + Xs(69) + " " + Xs(10))},
                  {Xs(5), Xs(69), Xs(10)}},
        LinesCase{"AWordLongerThanALineIsCutNotLost",
                  {Ended(Xs(100)), Last("end")},
                  {Xs(76), Xs(24), "end"}},
        LinesCase{"AWordLongerThanTwoLines", {Last(Xs(170))}, {Xs(76), Xs(76), Xs(18)}},
        LinesCase{"AWordTheAreaBrokeIsOneWord",
                  {Broke(Xs(60)), Broke(Xs(60)), Last(Xs(10) + " end")},
                  {Xs(76), Xs(54) + " end"}},
        LinesCase{"ABreakAfterAHyphenJoinsTheWord",
                  {Broke("a well-"), Last("known word")},
                  {"a well-known word"}},
        LinesCase{"ACarriedRunOfWordsOnItsOwnIsBrokenToo",
                  {Ended(Xs(70) + " " + Words(20, 7)), Last("")},
                  {Xs(70), Words(9, 7), Words(9, 7), Words(2, 7), " "}},
        LinesCase{"CharactersAreCountedNotBytes",
                  {Last(kTenAccents + Xs(55) + " " + Xs(10))},
                  {kTenAccents + Xs(55) + " " + Xs(10)}}),
    [](const ::testing::TestParamInfo<LinesCase>& info) { return std::string(info.param.name); });

// Checks rules instead of exact lines. The 179 characters of five-letter words come out as 71, 71
// and 35, and the word broken twice, 104 characters once joined, as 76 and 28.
TEST(ReplyTextTest, EveryLineKeepsToTheLimitAndNothingButBlanksChanges) {
  // A paragraph the area broke at a narrow width, a long user-ended line and
  // a word the area broke twice.
  const std::vector<fw::DisplayLine> shown = {Broke("The quick brown fox "),
                                              Broke("jumps over the lazy "),
                                              Ended("dog."),
                                              Ended(Words(30, 5, 'a')),
                                              Broke(Xs(50)),
                                              Broke(Xs(50)),
                                              Last("tail")};
  // Breaking drops a blank and joining a carry may add one, so blanks are left out of the
  // comparison.
  auto without_blanks = [](std::string s) {
    std::erase(s, ' ');
    return s;
  };
  std::string stored;
  for (const std::string& line : TextToLines(shown)) {
    // size() counts bytes, which equals characters here because the input is pure ASCII.
    EXPECT_LE(line.size(), kReplyLineLength) << line;
    stored += line;
  }
  std::string typed;
  for (const fw::DisplayLine& line : shown) typed += line.text;
  // Both sides are joined in order, so this catches moved or repeated text as well as lost text.
  EXPECT_EQ(without_blanks(stored), without_blanks(typed));
}

struct BoardCase {
  const char* name;
  std::string shown;
  TextOrigin origin;
  std::string bytes;
  bool lacking;
};

class ToBoardTextTest : public ::testing::TestWithParam<BoardCase> {};

// Checks the flag beside the bytes, because a typed "?" and a replaced character give the same
// byte.
TEST_P(ToBoardTextTest, ConvertsToTheBoardsCodePage) {
  const BoardText t = ToBoardText(GetParam().shown, GetParam().origin);
  EXPECT_EQ(t.bytes, GetParam().bytes);
  EXPECT_EQ(t.lacking, GetParam().lacking);
}

// The literals are split before an "e" because a hex escape takes in every hex digit that follows:
// "\x9Fe" would be read as one escape. The three-byte and the four-byte character each become a
// single "?", so replacement goes by character and not by byte.
INSTANTIATE_TEST_SUITE_P(Cases, ToBoardTextTest,
                         ::testing::Values(BoardCase{"AsciiStays", "Hello, world\t!",
                                                     TextOrigin::kQwk, "Hello, world\t!", false},
                                           BoardCase{"QwkTakesCodePage437",
                                                     "Gr\xC3\xBC\xC3\x9F"
                                                     "e \xE2\x95\x9A",
                                                     TextOrigin::kQwk,
                                                     "Gr\x81\xE1"
                                                     "e \xC8",
                                                     false},
                                           BoardCase{"ALackingCharacterBecomesAQuestionMark",
                                                     "5 \xE2\x82\xAC or \xF0\x9F\x98\x80!",
                                                     TextOrigin::kQwk, "5 ? or ?!", true},
                                           BoardCase{"SoupKeepsUtf8",
                                                     "5 \xE2\x82\xAC Gr\xC3\xBC\xC3\x9F"
                                                     "e",
                                                     TextOrigin::kSoup,
                                                     "5 \xE2\x82\xAC Gr\xC3\xBC\xC3\x9F"
                                                     "e",
                                                     false}),
                         [](const ::testing::TestParamInfo<BoardCase>& info) {
                           return std::string(info.param.name);
                         });

TEST(ReplyTextTest, FileLinesInUtf8AreConvertedOthersAreTheBoardsAlready) {
  // Code page 437 bytes (not UTF-8) stay; UTF-8 is converted.
  EXPECT_EQ(FileLineToBoardText("Gr\x81\xE1"
                                "e",
                                TextOrigin::kQwk)
                .bytes,
            "Gr\x81\xE1"
            "e");
  // Valid UTF-8 takes the same path as typed text, so the character code page 437 lacks becomes
  // "?" and sets the flag.
  const BoardText utf8 = FileLineToBoardText(
      "Gr\xC3\xBC\xC3\x9F"
      "e \xE2\x82\xAC",
      TextOrigin::kQwk);
  EXPECT_EQ(utf8.bytes,
            "Gr\x81\xE1"
            "e ?");
  EXPECT_TRUE(utf8.lacking);
  // EF opens a three-byte sequence but "v" does not continue it, so the line is not UTF-8 and its
  // bytes are kept for SOUP too.
  EXPECT_EQ(FileLineToBoardText("na\xEFve", TextOrigin::kSoup).bytes, "na\xEFve");

  // The way back to the screen: the same two bytes, 81 and E1, are shown as their code page 437
  // characters.
  EXPECT_EQ(FileLineToShown("Gr\x81\xE1"
                            "e",
                            TextOrigin::kQwk),
            "Gr\xC3\xBC\xC3\x9F"
            "e");
  // A line already in UTF-8 is shown unchanged, so both encodings of this word look alike to the
  // user.
  EXPECT_EQ(FileLineToShown("Gr\xC3\xBC\xC3\x9F"
                            "e",
                            TextOrigin::kQwk),
            "Gr\xC3\xBC\xC3\x9F"
            "e");
  EXPECT_EQ(FileLineToShown("na\xEFve", TextOrigin::kSoup), "na\xC3\xAFve");  // Latin-1
}

}  // namespace
}  // namespace qp
