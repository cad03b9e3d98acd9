/*
 * Keeps a bounded list of texts, numbered from 1, and copies them into a dialog control in
 * insertion order.
 */
#include "framework/text_list.h"

#include "framework/dialog.h"

namespace qp::fw {

bool TextList::Add(std::string_view text) {
  if (items_.size() >= capacity_) return false;
  items_.emplace_back(text);
  return true;
}

const std::string& TextList::Item(std::size_t n) const {
  // Static, so the returned reference stays valid after the call.
  static const std::string kEmpty;
  return n >= 1 && n <= items_.size() ? items_[n - 1] : kEmpty;
}

void TextList::Fill(Dialog& dialog, int id) const {
  for (const std::string& item : items_) dialog.AddItem(id, item);
}

}  // namespace qp::fw
