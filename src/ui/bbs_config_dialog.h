// The "BBS Configuration" dialog (5210): the settings of one board and of one
// of its conferences at a time, and the requests that ask a board's mail door
// to add or drop a conference.
//
//   qp::BbsConfigServices services{session.registry, session.archivers, session.list,
//                                  session.base};
//   qp::RunBbsConfigurationDialog(services, session.current_bbs, main.widget());
//
// What it shows and changes:
//   - the board: its Archiver (a choice among the archivers' extenders; QWK
//     boards only), BinaryReplies (SOUP boards only) and AutoQuote;
//   - the conference: its default ArchiveOption (Expire, Keep, Discard) and
//     InternetConference;
//   - Add and Drop, enabled for a QWK board whose door named the command
//     (AddCommand, DropCommand): after "Are you sure?" a request for the
//     conference shown is stored as a private outgoing message to the board's
//     ControlName, subject "ADD" or "DROP", the one line "ADD 7" or "DROP 7",
//     which the next export sends.
// Every change goes into the registry at once (through Registry::Write, one
// field at a time, so that an import changing the same board meanwhile loses
// nothing); the registry is not saved here. There is only OK; Escape and the
// window's close button close the dialog the same way.
//
// The board shown first is `current_bbs`; with 0 (none chosen) it is board 1.
// When no board has the number asked for, the first board in registry order
// stands in for it. Looking at a board here never makes it the current BBS:
// the views and the search go on asking Select BBS as before. With no board
// registered at all, the lists are empty, every control but OK is
// disabled and 0 comes back. A board without conferences shows no conference
// and disables the conference controls, Add and Drop included.
//
// The list of boards is taken when the dialog opens; each board and its
// conferences are read again from the registry whenever the board shown
// changes.
//
// GUI thread only. The registry may be changed by import workers meanwhile;
// the message base and list are shared by the rules of their headers (storing
// a request waits for a text-file turn).
#pragma once

#include <cstdint>

class QWidget;

namespace qp {

class ArchiverTable;
class MessageBase;
class MessageList;
class Registry;

struct BbsConfigServices {
  Registry& registry;
  const ArchiverTable& archivers;
  MessageList& messages;  // a request's entry is appended here
  MessageBase& base;      // and its text and index record stored here
};

// Runs the dialog, showing `current_bbs` first (see above).
void RunBbsConfigurationDialog(const BbsConfigServices& services, std::int32_t current_bbs,
                               QWidget* owner);

}  // namespace qp
