// InternetMessage: an RFC 822 message being read from or written to a SOUP
// packet, and the header parser that fills it.
//
// The parser keeps the header lines verbatim (they are stored in front of
// the body) and takes from them only what becomes the message's index entry:
// recipient, sender, subject, Message-ID and date. MIME lines, folded lines
// and encodings are left as they are.
//
//   qp::InternetMessage m;
//   qp::ParseHeader(source, m);      // source: the packet's LineSource
//   entry.Subject = m.Subject.View();
//
// The same record serves the reply writer, which fills it from an outgoing
// message and has GenerateHeader (header_generator.h) append the header.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "internet/internet_date.h"
#include "util/counted_string.h"

namespace qp {

inline constexpr std::size_t kMaxInternetLine = 255;
inline constexpr std::size_t kMaxHeaderLines = 128;
inline constexpr std::size_t kMaxNewsgroups = 250;
inline constexpr std::size_t kNewsgroupNameLength = 64;
// Beyond this many entries the address splitter keeps the rest as one entry.
inline constexpr std::size_t kMaxSplitRecipients = 50;

// Where the header parser reads its lines from. Each call yields the next
// line of the current message, at most 255 characters, with trailing
// carriage returns and line feeds removed; LastLineCut() tells whether that
// line did not end with a line feed (it filled 255 characters, or the data
// ended). At the end of the message's data the source yields empty lines.
class LineSource {
 public:
  virtual ~LineSource() = default;
  // The view stays valid until the next call.
  virtual std::string_view ReadLine() = 0;
  virtual bool LastLineCut() const = 0;
};

struct InternetMessage {
  CountedString<255> Organization;
  CountedString<255> To;
  CountedString<255> SenderName;
  CountedString<255> SenderAddress;
  CountedString<255> Subject;
  CountedString<255> MessageId;
  // Further recipients of outgoing mail, each at most 255 characters.
  std::vector<std::string> ExtraRecipients;
  DateTime Date;
  // At most 250 names of at most 64 characters.
  std::vector<std::string> Newsgroups;
  // The header block in order, at most 128 lines of at most 255 characters.
  std::vector<std::string> HeaderLines;
  // Header lines read after HeaderLines was full: kept so that the stored
  // text is the whole header block; their fields were read all the same.
  std::vector<std::string> OverflowHeaderLines;
  // Body lines in order, each at most 255 characters.
  std::vector<std::string> BodyLines;
  // The labels of the body written by GenerateHeader.
  std::string ContentType;
  std::string TransferEncoding;
  // False for a reader whose caller takes the header lines from the source
  // itself (SoupReader::SetHeaderBlocks): AddHeaderLine then keeps nothing.
  // Clear leaves it as it is.
  bool KeepHeaderLines = true;

  // Empties every field, keeping the lines' storage for the next message.
  void Clear();
  // Appends a header line (cut to 255): to HeaderLines while it has room,
  // else to OverflowHeaderLines; nothing without KeepHeaderLines.
  void AddHeaderLine(std::string_view line);
  // Appends a body line (cut to 255).
  void AddBodyLine(std::string_view line);
  // Appends an empty body line for the caller to fill (at most 255
  // characters), with storage reused from earlier messages.
  std::string& NewBodyLine();
  // Takes the strings of `lines` back for reuse and empties it: a reader
  // that hands its lines on gets their storage back this way.
  void Recycle(std::vector<std::string>& lines);

 private:
  std::string NewLine(std::string_view text);
  void Keep(std::vector<std::string>& lines);

  std::vector<std::string> spare_lines_;  // emptied strings, storage kept
};

// Reads the header block from `source` into `message` (cleared first) up to
// the first empty line, which is consumed; the source is left at the first
// body line. A block without an empty line ends with the message's data.
void ParseHeader(LineSource& source, InternetMessage& message);

// The text after the first colon, without leading and trailing blanks
// (spaces only). Empty when there is no colon.
std::string_view HeaderValue(std::string_view line);

// Fills SenderName and SenderAddress from a From value: "Name <address>",
// "address (Name)" or a bare address. Neither part is trimmed or unquoted.
void ParseFromValue(std::string_view value, InternetMessage& message);

// Appends the comma-separated newsgroup names of `value`. With a source,
// a value whose line was cut continues with the source's next pieces, which
// are kept in the header block too. Names are not trimmed; an entry that
// is empty or all blanks names nothing and is skipped.
void SplitNewsgroups(std::string_view value, InternetMessage& message, LineSource* source);

// As SplitNewsgroups, into ExtraRecipients, except that once the list holds
// 50 entries the rest of the value, commas and all, is one more entry.
// Afterwards an empty To takes the first extra recipient out of the list.
void SplitAddressList(std::string_view value, InternetMessage& message, LineSource* source);

}  // namespace qp
