// ImportSummary: what one packet's import brought, for the user: the
// messages stored, by conference, how many of them are addressed to the
// user, how many a filter took out and how many were already in the base,
// and what became of the packet.
//
// The imports fill one per packet (a QWK packet, or the SOUP packet as a
// whole) and hand it to Notifier::PacketImported; SummaryLine gives it as
// one line of text:
//
//   NIGHTOWL.QWK: 12 messages stored (3 to you), 2 filtered out, 40 duplicates skipped
//   NIGHTOWL.QWK: all 52 messages were already in the base
//   NIGHTOWL.QWK: 5 messages stored; kept as NIGHTOWL.QWK.BAD: it holds no MESSAGES.DAT
//
//   qp::ImportSummary s;
//   s.packet = "NIGHTOWL.QWK";
//   s.CountStored(/*conference=*/3, /*to_user=*/true);
//   std::puts(qp::SummaryLine(s).c_str());
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qp {

// The new messages of one conference.
struct ConferenceArrival {
  std::int32_t number = 0;
  std::string name;  // as the board names it; empty when it is not known
  std::int32_t stored = 0;
  std::int32_t to_user = 0;  // of `stored`
  friend bool operator==(const ConferenceArrival&, const ConferenceArrival&) = default;
};

struct ImportSummary {
  std::string packet;           // the packet's file name; "SOUP packet" for SOUP
  std::string board;            // the board as the user knows it (BoardTitle); empty when not known
  std::int32_t bbs_number = 0;  // 0 when the board is not known

  // New messages stored and shown (a message a filter took out is not
  // counted here but in `filtered`).
  std::int32_t stored = 0;
  // Of `stored`, those addressed to the user (the Personal rule, with the
  // board's UserName and the configured e-mail address).
  std::int32_t to_user = 0;
  // New messages a filter took out: stored marked deleted, never shown.
  std::int32_t filtered = 0;
  // Messages left out because the base held them already, or the packet
  // held them twice.
  std::int32_t duplicates = 0;
  // Messages an earlier import of this packet, cut short, had stored.
  std::int32_t already_stored = 0;
  // Where `stored` went, by conference number (ascending); only
  // conferences with new messages.
  std::vector<ConferenceArrival> conferences;

  // The packet could not be read completely and is kept as `kept_as` (a
  // file name such as NIGHTOWL.QWK.BAD); `why` says why.
  bool kept_bad = false;
  std::string kept_as;
  // The packet was not imported, or not completely, because of something
  // other than the packet (no archiver, a full disk, no such file): it
  // stays where it was, and the next import goes on where this one
  // stopped; `why` says why.
  bool left_in_place = false;
  // Imported, but the packet file could not be deleted; `why` says why.
  bool not_deleted = false;
  std::string why;

  // Counts one new message of conference `conference`, shown (not
  // filtered out).
  void CountStored(std::int32_t conference, bool to_user_too);
  // Adds the message counts of `other` (stored, to_user, filtered,
  // duplicates, already_stored and the conferences).
  void AddCounts(const ImportSummary& other);
  // Sets every message count back to 0 and empties `conferences`.
  void ClearCounts();

  friend bool operator==(const ImportSummary&, const ImportSummary&) = default;
};

// The summary as one line of plain English, without a line end.
std::string SummaryLine(const ImportSummary& summary);

}  // namespace qp
