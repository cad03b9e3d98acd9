// Panes: a frame window's client area of three panes in splitters (a tree
// on the left; a table above a text on the right) with a note bar above
// them that stays until the user dismisses it.
//
//   qp::fw::Panes panes({.tree_columns = {"Board", "New"}, .table_columns = {"From"},
//                        .tree_name = "Boards", .table_name = "Messages",
//                        .text_name = "Message"});
//   panes.SetHandlers({.node_changed = [&](const std::string& key) { ... }});
//   window.SetClient(panes.TakeWidget());
//   panes.SetTree({{"b1", "", {"NIGHTOWL", "12"}}, {"b1/3", "b1", {"3  Chat", "2"}}});
//   panes.SetTable(rows, [&](int row, int column) { return CellText(row, column); });
//
// The tree is small (boards and their conferences) and is updated in place
// by node key, so the user's selection and the opened branches stay. The
// table asks for its cells when it shows them, so a view of 100,000 rows
// costs nothing until it is scrolled; its cells elide what does not fit.
// The text is read-only, in a fixed-pitch font, without wrapping.
//
// Keys: Tab and Shift+Tab move between the three panes (and the note bar's
// button while a note shows). Every other key of a pane is offered to the
// `key` handler first; what it does not take the pane handles as usual
// (arrows, Page Up/Down, Home, End).
//
// GUI thread only. The widgets belong to the frame once taken.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "framework/keys.h"

class QWidget;

namespace qp::fw {

class Panes {
 public:
  enum class Pane { kTree, kTable, kText, kNone };

  struct Layout {
    std::vector<std::string> tree_columns;
    std::vector<std::string> table_columns;
    // Each table column's width in characters; 0: it takes the room left.
    std::vector<int> table_widths;
    // Accessible names of the three panes.
    std::string tree_name;
    std::string table_name;
    std::string text_name;
  };

  struct Handlers {
    // The tree's current node changed (its key; empty: none).
    std::function<void(const std::string& key)> node_changed;
    // The table's current row changed (-1: none).
    std::function<void(int row)> row_changed;
    // A click on a table column's header.
    std::function<void(int column)> header_clicked;
    // A key in a pane; true when it was taken.
    std::function<bool(Pane pane, const KeyPress& key)> key;
    // Keys a pane takes before the window's menus and shortcuts do (Ctrl
    // and Alt keys that would otherwise open a menu or run its command).
    std::function<bool(Pane pane, const KeyPress& key)> claims;
    // The note bar was dismissed.
    std::function<void()> note_dismissed;
  };

  struct Node {
    std::string key;     // unique in the tree
    std::string parent;  // empty: a top-level node
    std::vector<std::string> cells;
  };

  explicit Panes(const Layout& layout);
  ~Panes();
  Panes(const Panes&) = delete;
  Panes& operator=(const Panes&) = delete;

  void SetHandlers(Handlers handlers);
  // The client widget, to hand to FrameWindow::SetClient (once).
  QWidget* TakeWidget();

  // The tree becomes `nodes` (parents before their children): nodes whose
  // key is known keep their place and state and take the new cells; nodes
  // no longer listed go. New top-level nodes open.
  void SetTree(const std::vector<Node>& nodes);
  std::string CurrentNode() const;
  // Makes the node current (the handler is told); false when unknown.
  bool SelectNode(std::string_view key);

  // The table gets `rows` rows whose cells `cell` gives, asked for when
  // shown. The current row becomes `current` (-1: none).
  void SetTable(int rows, std::function<std::string(int row, int column)> cell, int current = -1);
  // Rows [first, last] show new cells.
  void TableRowsChanged(int first, int last);
  int CurrentRow() const;
  void SelectRow(int row);
  int TableRows() const;
  // Shows the sort mark on `column` (-1: none).
  void SetSortColumn(int column);

  void SetText(std::string_view text);
  // Pages the text down; false when its end was already showing.
  bool PageText();

  // Shows the note bar with `text` (lines), replacing what it showed.
  void ShowNote(std::string_view text);
  void HideNote();
  bool NoteShowing() const;
  std::string NoteText() const;

  void Focus(Pane pane);
  Pane Focused() const;

  // Splitter sizes: the left/right split, then the table/text split.
  std::vector<int> Sizes() const;
  void SetSizes(const std::vector<int>& sizes);

  // What tests and the accessibility tree read.
  std::string TreeCell(std::string_view key, int column) const;
  std::string TableCell(int row, int column) const;
  std::string Text() const;
  // The tree's nodes (keys) in display order.
  std::vector<std::string> TreeKeys() const;

  // Delivers a key to a pane as the keyboard would (scripted users).
  void PressKey(Pane pane, const KeyPress& key);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace qp::fw
