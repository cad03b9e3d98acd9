/*
 * Checks that the list refuses texts beyond its capacity and numbers its items from 1, and that
 * filling a list box and a combo box keeps the order.
 */
#include "framework/text_list.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include "framework/dialog.h"
#include "framework/scripted_user.h"

namespace qp::fw {
namespace {

TEST(TextListTest, AddingToAFullListLeavesItUnchanged) {
  TextList list(2);
  EXPECT_TRUE(list.Add("ALPHA"));
  EXPECT_TRUE(list.Add("BETA"));
  EXPECT_FALSE(list.Add("GAMMA"));
  EXPECT_EQ(list.count(), 2u);
  EXPECT_EQ(list.Item(1), "ALPHA");  // items count from 1
  EXPECT_EQ(list.Item(2), "BETA");
  // Both numbers are out of range for two items: 0 is below 1, and 3 exceeds the count of 2.
  EXPECT_EQ(list.Item(0), "");
  EXPECT_EQ(list.Item(3), "");
}

TEST(TextListTest, FillsListBoxesAndComboBoxesInOrder) {
  testing::TestApplication();
  constexpr Control kControls[] = {{.kind = ControlKind::kListBox, .id = 4085},
                                   {.kind = ControlKind::kDropDown, .id = 4086}};
  TextList list(3);
  for (const char* s : {"ONE", "TWO", "THREE"}) list.Add(s);
  Dialog* d =
      OpenDialog(DialogTemplate{.id = 4084, .controls = kControls}, std::make_unique<DialogProc>());
  for (int id : {4085, 4086}) {
    list.Fill(*d, id);
    ASSERT_EQ(d->ItemCount(id), 3);
    // The control's rows count from 0 and the list's items from 1, so row 0 is compared with
    // Item(1), "ONE".
    for (int i = 0; i < 3; ++i) EXPECT_EQ(d->ItemText(id, i), list.Item(std::size_t(i) + 1));
  }
  d->Dismiss(kIdCancel);
  QCoreApplication::sendPostedEvents();
}

}  // namespace
}  // namespace qp::fw
