// The configuration dialogs of the Configure menu: "Path selection" (5058),
// "Utilities" (5070) and "Function keys" (5084).
//
//   if (qp::RunPathsDialog(config, main.widget()) == qp::fw::kIdOk) { /* stored */ }
//   qp::RunUtilitiesDialog(config, main.widget());
//   qp::RunFunctionKeysDialog(config, main.widget());
//
// Each shows its fields of the in-memory configuration, at most 32 characters
// per entry field. OK stores every field, cut to that field's own maximum
// (64 bytes for paths and programs, 32 for HeaderPath, 16 for the two file
// names; never inside a UTF-8 character); Cancel, Escape and the close button
// store nothing. Nothing is written to disk here: CONFIG.QP is saved at exit.
// Each returns fw::kIdOk or fw::kIdCancel. GUI thread only.
#pragma once

class QWidget;

namespace qp {

struct ConfigRecord;

// IncomingQwkPath, OutgoingRepPath, SoupPath, HeaderPath.
int RunPathsDialog(ConfigRecord& config, QWidget* owner);
// BrowserProgram, SpellChecker, EditorProgram, TaglineProgram, OriginalFileName,
// ReplyFileName. An emptied EditorProgram selects the built-in editor.
int RunUtilitiesDialog(ConfigRecord& config, QWidget* owner);
// FunctionKeys elements 1..8 (F2..F9); elements 0 and 9 are not shown.
int RunFunctionKeysDialog(ConfigRecord& config, QWidget* owner);

}  // namespace qp
