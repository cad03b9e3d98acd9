// The "E-Mail setup" dialog (5211): the user's e-mail address and the BBS and
// conference in which private e-mail replies are posted.
//
//   qp::RunEmailSetupDialog(config, registry, main.widget());
//   // config.EmailAddress, AutoReplyBbs and AutoReplyConference as the user left them
//
// There is no OK or Cancel: every change goes into `config` at once, and the
// window's close button or Escape closes the dialog. Opening it with
// AutoReplyBbs 0 switches automatic e-mail replies on with BBS number 1.
//
// The conference box shows "number  name" (two blanks); any change of its text
// sets AutoReplyConference to the number before the first blank, or 0 when the
// text has no blank or that part is not a plain decimal number. Choosing another
// BBS keeps the conference number and shows it with that BBS's name for it.
//
// When no registered BBS has the number AutoReplyBbs (an empty registry, a BBS
// since removed), the number is kept as it is: the BBS box shows no choice, the
// conference list is empty, and the conference box shows the number and two
// blanks. Choosing a BBS from the box then sets it. GUI thread only.
#pragma once

class QWidget;

namespace qp {

struct ConfigRecord;
class Registry;

void RunEmailSetupDialog(ConfigRecord& config, const Registry& registry, QWidget* owner);

}  // namespace qp
