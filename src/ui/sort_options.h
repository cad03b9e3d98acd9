// Sort Options (dialog 3004): re-sorts the Conference Index's view by
// sender, recipient, subject or number.
//
//   if (qp::RunSortOptionsDialog(*record.view, owner)) ShowFromTheTop();
//
// GUI thread only.
#pragma once

#include "msgbase/view.h"

class QWidget;

namespace qp {

// Opens with no button checked. OK with a button checked re-sorts `view`
// (View::Resort: Sender by FromName, Recipient by ToName, Subject by the
// subject without its reply prefix, each then by number; Number by number),
// which also drops the Deleted messages, and returns true. OK with no button
// checked, and Cancel, leave the view as it is: false.
bool RunSortOptionsDialog(View& view, QWidget* owner);

}  // namespace qp
