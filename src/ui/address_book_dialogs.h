// The address book dialogs: the "Address Book" (5212), where the user keeps
// the addressees the user writes to often and chooses one for a reply, and the
// "Address book entry" (5215) that edits one of them.
//
//   qp::AddressBookServices services{session.address_book, session.registry, session.config};
//   qp::RunAddressBookDialog(services, main.widget());            // Configure > Address Book
//   if (auto entry = qp::RunAddressBookDialog(services, editor)) {  // the editor's button
//     to = entry->Address; bbs = entry->BbsNumber; conference = entry->ConferenceNumber;
//   }
//
// The book lives in memory (store/address_book.h) and reaches ADDRBOOK.QP at
// shut-down (AddressBook::SaveAtExit). GUI thread only.
#pragma once

#include <optional>

#include "store/address_book.h"

class QWidget;

namespace qp {

struct ConfigRecord;
class Registry;

struct AddressBookServices {
  AddressBook& book;
  const Registry& registry;    // the BBS and conference choices of an entry
  const ConfigRecord& config;  // AutoReplyBbs, AutoReplyConference: proposed for a new entry
};

// The Address Book, centred, listing the names in book order with the first
// selected and the focus on the list. OK (or a double click, or Enter on a
// name) returns the selected entry; Cancel, and OK with no entry selected,
// return nullopt.
//
// While it is open:
// - New opens the entry dialog on an empty entry; confirmed, the entry goes to
//   its place in the book, and the first name is selected.
// - Edit opens the entry dialog on the selected entry; confirmed, the entry
//   changes and moves to its place by name, where it is selected.
// - Delete asks "Are you sure?"; on Yes the entry leaves the book and the
//   name that takes its place is selected (none after the last).
// Edit and Delete are off while no name is selected.
//
// The entry dialog proposes, for a new entry, the BBS and conference of the
// automatic e-mail replies, or the first BBS when AutoReplyBbs names none.
// Its BBS box lists every BBS; the conference box lists the chosen BBS's
// conferences as "number  name" and takes a typed text, whose number before
// the first blank becomes the conference (0 when it is not a number).
// Choosing another BBS keeps the conference number and shows the name it has
// there. OK refuses, with a notice and the entry dialog still open, an empty
// name and a name that another entry already has.
std::optional<AddressEntry> RunAddressBookDialog(const AddressBookServices& services,
                                                 QWidget* owner);

}  // namespace qp
