// TextList: a fixed number of texts that fill a list box or combo box.
//
//   qp::fw::TextList names(3);
//   names.Add("ALPHA"); names.Add("BETA");
//   names.Fill(dialog, 4085);            // appends both, in order
//   names.Item(1);                       // "ALPHA": items count from 1
//
// Adding to a full list leaves it unchanged. The list owns copies of its texts.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace qp::fw {

class Dialog;

class TextList {
 public:
  explicit TextList(std::size_t capacity) : capacity_(capacity) { items_.reserve(capacity); }

  // False (and nothing changes) when the list is full.
  bool Add(std::string_view text);
  // The n-th text, n from 1; empty for n out of range.
  const std::string& Item(std::size_t n) const;
  std::size_t count() const { return items_.size(); }
  std::size_t capacity() const { return capacity_; }

  // Appends every item, in order, to the list box or combo box `id` of `dialog`.
  void Fill(Dialog& dialog, int id) const;

 private:
  std::size_t capacity_;
  std::vector<std::string> items_;
};

}  // namespace qp::fw
