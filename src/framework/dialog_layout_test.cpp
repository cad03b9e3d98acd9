/*
 * Opens dialogs from control tables and checks the Qt widgets that come out: their geometry,
 * accessible names, pictures and fonts. The dialog tests share one path: testing::TestApplication
 * runs first, OpenDialog takes a template and a DialogProc, and the widgets are then searched
 * below Dialog::widget(). Each of them ends with Dismiss and sendPostedEvents, so that a dialog's
 * queued deletion is done before the next test begins. The tests of CenteredOrigin and FitToRoom
 * are pure arithmetic and open no window.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "framework/dialog.h"
#include "framework/resource_dir.h"
#include "framework/scripted_user.h"
#include "testing/test_support.h"

namespace qp::fw {
namespace {

// Covers each placement rule once: two labelled entries, a button beside the second entry, a group
// of two radio buttons, a bar with a row to itself and the button row. The overlap test counts the
// widgets made from this table, so a control added here changes the number it expects.
constexpr Control kControls[] = {
    {.kind = ControlKind::kStatic, .text = "~Name:", .style = kLabel},
    {.kind = ControlKind::kEntry, .id = 10},
    {.kind = ControlKind::kStatic, .text = "~Host:", .style = kLabel},
    {.kind = ControlKind::kEntry, .id = 11},
    {.kind = ControlKind::kPushButton, .id = 12, .text = "~Browse", .style = kSameRow},
    {.kind = ControlKind::kGroupBox, .text = "Processing options", .members = 2},
    {.kind = ControlKind::kRadio, .id = 20, .text = "~Process messages and continue"},
    {.kind = ControlKind::kRadio, .id = 21, .text = "Process messages and ~quit"},
    {.kind = ControlKind::kBar, .id = 30},
    {.kind = ControlKind::kPushButton, .id = kIdOk, .text = "OK", .style = kDefault},
    {.kind = ControlKind::kPushButton, .id = kIdCancel, .text = "Cancel", .style = kCancel},
};
constexpr DialogTemplate kTemplate{.id = 4063, .title = "End of messages", .controls = kControls};

// Gives a widget's rectangle in the window's coordinates. QWidget::geometry() is relative to the
// parent, so a radio button inside the group box could not be compared with a control outside it.
QRect InWindow(QWidget* w, QWidget* window) {
  return QRect(w->mapTo(window, QPoint(0, 0)), w->size());
}

// Gives each test a freshly opened modeless dialog. The fixture doesn't own it: dismissing it
// queues its deletion, and delivering the posted events carries that out.
class DialogLayoutTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Qt cannot build a widget before the application object exists, so this comes before
    // OpenDialog.
    testing::TestApplication();
    dialog_ = OpenDialog(kTemplate, std::make_unique<DialogProc>());
  }
  void TearDown() override {
    // No event loop runs between tests, so the events that the dismissal posts have to be
    // delivered by hand.
    dialog_->Dismiss(kIdCancel);
    QCoreApplication::sendPostedEvents();
  }
  Dialog* dialog_ = nullptr;
};

TEST_F(DialogLayoutTest, ControlsNeverOverlapEvenWhenTheWindowIsMadeTiny) {
  QWidget* window = dialog_->widget();
  window->resize(20, 20);  // the layout's minimum size wins
  // Recomputes the geometry now. Otherwise it would wait for a posted layout event, and the
  // rectangles read below could still be the old ones.
  window->layout()->activate();
  EXPECT_GE(window->width(), window->minimumSizeHint().width());
  EXPECT_GE(window->height(), window->minimumSizeHint().height());

  std::vector<QWidget*> controls;
  // The search is recursive, so it finds the radio buttons inside the group box, and also Qt's own
  // helper widgets. The class filter keeps the helpers out; it leaves out the bar too.
  for (QWidget* w : window->findChildren<QWidget*>()) {
    if (qobject_cast<QLabel*>(w) || qobject_cast<QLineEdit*>(w) ||
        qobject_cast<QAbstractButton*>(w) || qobject_cast<QGroupBox*>(w)) {
      controls.push_back(w);
    }
  }
  // Two labels, two entries, five buttons (Browse, two radio buttons, OK, Cancel) and the group
  // box make ten. Without this check a control that was never created would let the loops below
  // pass.
  ASSERT_EQ(controls.size(), 10u);
  for (QWidget* a : controls) {
    // A rectangle of zero width and height intersects nothing, so a collapsed control would slip
    // through the overlap check.
    EXPECT_FALSE(InWindow(a, window).isEmpty());
    EXPECT_TRUE(window->rect().contains(InWindow(a, window))) << a->metaObject()->className();
    for (QWidget* b : controls) {
      // A group box and the radio buttons in it overlap by design, so a pair of widget and
      // ancestor is skipped.
      if (a == b || a->isAncestorOf(b) || b->isAncestorOf(a)) continue;
      EXPECT_FALSE(InWindow(a, window).intersects(InWindow(b, window)))
          << a->metaObject()->className() << " and " << b->metaObject()->className();
    }
  }
}

TEST_F(DialogLayoutTest, LabelsButtonRowAndGroupsPlaceAsTheTemplateSays) {
  QWidget* window = dialog_->widget();
  window->layout()->activate();
  // The tests below pair labels[0] with edits[0] and take edits[1] for the host entry. That relies
  // on the widgets being found in template order.
  auto labels = window->findChildren<QLabel*>();
  ASSERT_EQ(labels.size(), 2);
  auto edits = window->findChildren<QLineEdit*>();
  ASSERT_EQ(edits.size(), 2);
  // A label names the control after it and stands to its left, on its row.
  EXPECT_EQ(labels[0]->buddy(), edits[0]);
  // QRect::right() is left + width - 1. A label at 10 that is 50 wide has right() 59, so an entry
  // starting at 60 passes and one starting at 59 fails.
  EXPECT_LT(InWindow(labels[0], window).right(), InWindow(edits[0], window).left());
  // Centres are compared, not tops, because a label and an entry on one row may differ in height.
  EXPECT_EQ(InWindow(labels[0], window).center().y(), InWindow(edits[0], window).center().y());

  QPushButton* browse = nullptr;
  QPushButton* ok = nullptr;
  QPushButton* cancel = nullptr;
  for (QPushButton* b : window->findChildren<QPushButton*>()) {
    // The template's "~" mark has become Qt's "&" in the widget's text.
    if (b->text() == QStringLiteral("&Browse")) browse = b;
    if (b->text() == QStringLiteral("OK")) ok = b;
    if (b->text() == QStringLiteral("Cancel")) cancel = b;
  }
  ASSERT_TRUE(browse && ok && cancel);
  // kSameRow: beside the host entry.
  EXPECT_GT(InWindow(browse, window).left(), InWindow(edits[1], window).right());
  // The button row is at the bottom, below everything else; OK is the default button.
  EXPECT_EQ(InWindow(ok, window).top(), InWindow(cancel, window).top());
  auto* group = window->findChild<QGroupBox*>();
  ASSERT_NE(group, nullptr);
  EXPECT_GT(InWindow(ok, window).top(), InWindow(group, window).bottom());
  EXPECT_TRUE(ok->isDefault());
  // Qt makes radio buttons exclusive among those with the same parent widget, so the parent
  // matters for behaviour as well as for looks.
  for (QRadioButton* r : window->findChildren<QRadioButton*>()) EXPECT_EQ(r->parentWidget(), group);
}

TEST(PictureButtonTest, ShowsItsBitmapWhenThereIsOneElseItsText) {
  testing::TestApplication();
  // Only 810.png is put into this directory. Button 2001 therefore finds its picture, while button
  // 2002 asks for 811 and has to fall back to its text.
  qp::testing::TempDir dir;
  std::filesystem::create_directories(dir / "bitmaps");
  // Width and height differ, so an icon size with the two swapped would not pass.
  QImage picture(24, 16, QImage::Format_RGB32);
  picture.fill(Qt::blue);
  const std::string file = (dir / "bitmaps" / "810.png").string();
  ASSERT_TRUE(picture.save(QString::fromLocal8Bit(file.data(), qsizetype(file.size()))));
  ::setenv("QUILLPOST_RESOURCES", dir.path().c_str(), 1);
  constexpr Control kButtons[] = {
      {.kind = ControlKind::kPushButton, .id = 2001, .text = "~Next", .bitmap = 810},
      {.kind = ControlKind::kPushButton, .id = 2002, .text = "~Previous", .bitmap = 811}};
  // The variable is set just around this call, so the picture has to be found and loaded while the
  // dialog opens.
  Dialog* d =
      OpenDialog(DialogTemplate{.id = 1000, .controls = kButtons}, std::make_unique<DialogProc>());
  ::unsetenv("QUILLPOST_RESOURCES");
  QPushButton* next = nullptr;
  QPushButton* previous = nullptr;
  // A button that shows a picture has its text as its tip, without the mark. A button with another
  // tip, or none, counts as `previous`.
  for (QPushButton* b : d->widget()->findChildren<QPushButton*>()) {
    (b->toolTip() == QStringLiteral("Next") ? next : previous) = b;
  }
  ASSERT_TRUE(next && previous);
  EXPECT_FALSE(next->icon().isNull());
  EXPECT_EQ(next->iconSize(), QSize(24, 16));
  EXPECT_TRUE(next->text().isEmpty());
  EXPECT_TRUE(previous->icon().isNull());  // no 811.png: the text stays
  // Dialog::Text gives the text back as the template writes it, with "~" and not with Qt's "&".
  EXPECT_EQ(d->Text(2002), "~Previous");
  d->Dismiss(kIdCancel);
  QCoreApplication::sendPostedEvents();
}

// Controls that show no text of their own (picture buttons, fields, lists,
// text areas, bars) had no accessible name, so screen readers announced them
// by their kind alone ("button"). The layer names every control.
TEST(AccessibleNameTest, EveryKindOfControlIsNamedByItsTextItsLabelItsFrameOrItsTemplate) {
  testing::TestApplication();
  // Hides the table of the same name above. The outer group box counts four members: the check
  // box, the drop-down, the inner group box and that box's own radio button. The drop-down has
  // neither text nor label and so takes the name "Options"; the list box and the bar stand outside
  // both frames and take the dialog's title.
  constexpr Control kControls[] = {
      {.kind = ControlKind::kStatic, .text = "~Name:", .style = kLabel},
      {.kind = ControlKind::kEntry, .id = 10},
      {.kind = ControlKind::kStatic, .text = "E~xpires:", .style = kLabel},
      {.kind = ControlKind::kSpin, .id = 11},
      {.kind = ControlKind::kSpin, .id = 12, .style = kSameRow, .name = "Expiry day"},
      {.kind = ControlKind::kStatic, .text = "Date:", .style = kLabel},
      {.kind = ControlKind::kStatic, .id = 13},
      {.kind = ControlKind::kGroupBox, .text = "~Options", .members = 4},
      {.kind = ControlKind::kCheckBox, .id = 20, .text = "~Private"},
      {.kind = ControlKind::kDropDown, .id = 21},
      {.kind = ControlKind::kGroupBox, .id = 22, .text = "Archive", .members = 1},
      {.kind = ControlKind::kRadio, .id = 23, .text = "~Keep"},
      {.kind = ControlKind::kListBox, .id = 30},
      {.kind = ControlKind::kMultiLine, .id = 31, .name = "Message text"},
      {.kind = ControlKind::kBar, .id = 32},
      {.kind = ControlKind::kPushButton, .id = 40, .text = "Next message (N)", .bitmap = 810},
      {.kind = ControlKind::kPushButton, .id = 41, .text = "Q~uit"},
  };
  Dialog* d = OpenDialog(DialogTemplate{.id = 1, .title = "Select Things", .controls = kControls},
                         std::make_unique<DialogProc>());
  // There is one name for each control, in template order, counting those without an id. The
  // positions used further down follow from that: 6 is the static 13, and 10 is the group box 22.
  EXPECT_EQ(d->AccessibleNames(),
            (std::vector<std::string>{"Name:", "Name", "Expires:", "Expires", "Expiry day",
                                      "Date:", "Date", "Options", "Private", "Options", "Archive",
                                      "Keep", "Select Things", "Message text", "Select Things",
                                      "Next message (N)", "Quit"}));
  QPushButton* picture = nullptr;
  // A picture button is recognised by its empty text. Picture 810 must therefore be found among
  // the program's own resources here, or the button keeps its text and `picture` stays null.
  for (QPushButton* b : d->widget()->findChildren<QPushButton*>())
    if (b->text().isEmpty()) picture = b;
  ASSERT_NE(picture, nullptr);
  EXPECT_EQ(picture->toolTip(), QStringLiteral("Next message (N)"));
  // A static is named by its text once it has one, by its label while it has none.
  const auto static_name = [&] { return d->AccessibleNames()[6]; };
  // The name is asked for again after each change, so a name worked out once when the dialog
  // opened would fail here.
  d->SetText(13, "Dec 1 2026");
  EXPECT_EQ(static_name(), "Dec 1 2026");
  d->SetText(13, "");
  EXPECT_EQ(static_name(), "Date");
  // A group box inside another is named by its own title, also a new one.
  d->SetText(22, "~Storage");
  EXPECT_EQ(d->AccessibleNames()[10], "Storage");
  d->Dismiss(kIdCancel);
  QCoreApplication::sendPostedEvents();
}

// Reads the files without a dialog. An image that cannot be loaded has size 0 by 0, so the size
// check also catches a missing file; picture 901 only has to load.
TEST(PictureButtonTest, TheProgramsBitmapsAreThere) {
  testing::TestApplication();
  for (int id = 810; id <= 820; ++id) {
    const std::string file = BitmapPath(id).string();
    const QImage picture(QString::fromLocal8Bit(file.data(), qsizetype(file.size())));
    EXPECT_EQ(picture.size(), QSize(24, 24)) << file;
  }
  const std::string logo = BitmapPath(901).string();
  EXPECT_FALSE(QImage(QString::fromLocal8Bit(logo.data(), qsizetype(logo.size()))).isNull());
}

// The reader's shape: a label row, a row of picture buttons, the text, buttons.
constexpr Control kReaderControls[] = {
    {.kind = ControlKind::kStatic, .text = "From:", .style = kLabel},
    {.kind = ControlKind::kStatic, .id = 1012},
    {.kind = ControlKind::kPushButton, .id = 2001, .text = "~Next", .bitmap = 810},
    {.kind = ControlKind::kPushButton, .id = 2002, .text = "~Previous", .bitmap = 811},
    {.kind = ControlKind::kPushButton, .id = 2009, .text = "Previous ~thread", .bitmap = 812},
    {.kind = ControlKind::kMultiLine, .id = 1001, .style = kReadOnly},
    {.kind = ControlKind::kPushButton, .id = 2004, .text = "Q~uit"},
};
constexpr DialogTemplate kReader{.id = 1000, .title = "Read", .controls = kReaderControls};

TEST(PictureButtonTest, PictureRowAboveATextAreaThatTakesTheRestOfTheWindow) {
  testing::TestApplication();
  Dialog* d = OpenDialog(kReader, std::make_unique<DialogProc>());
  QWidget* window = d->widget();
  auto* text = window->findChild<QPlainTextEdit*>();
  ASSERT_NE(text, nullptr);
  // Keyed by what tells the buttons apart: the tip for picture buttons, the text for a button
  // without a tip. That is why Quit is looked up with its "&".
  std::map<QString, QPushButton*> buttons;
  for (QPushButton* b : window->findChildren<QPushButton*>()) {
    buttons[b->toolTip().isEmpty() ? b->text() : b->toolTip()] = b;
  }
  // operator[] adds a null pointer for a key that isn't there, so a missing button is caught by
  // the assertion below and not by a crash.
  QPushButton* next = buttons[QStringLiteral("Next")];
  QPushButton* previous = buttons[QStringLiteral("Previous")];
  QPushButton* thread = buttons[QStringLiteral("Previous thread")];
  QPushButton* quit = buttons[QStringLiteral("Q&uit")];
  ASSERT_TRUE(next && previous && thread && quit);
  // It opens with room for 80 columns of message text, as packets are laid out.
  const int columns = text->fontMetrics().horizontalAdvance(QLatin1Char('M')) * 80;
  // A dialog opens no wider than its screen. On a screen too narrow for 80 columns the next check
  // could not hold, so the test stops here with the reason in plain sight.
  ASSERT_LT(columns + 100, window->screen()->availableGeometry().width());
  // The viewport is measured because the widget's own width also counts its frame and scroll bar,
  // which show no text.
  EXPECT_GE(text->viewport()->width(), columns);

  // Two sizes show that the text area follows the window. With picture buttons 30 high and Quit 25
  // high, the bound below is 400 - 90 - 25 - 60 = 225 and then 425, so a text area fixed at 300
  // would fail at the second size.
  for (const QSize size : {QSize(500, 400), QSize(700, 600)}) {
    window->resize(size);
    window->layout()->activate();
    SCOPED_TRACE(size.height());
    // One row, left to right in template order, above the text.
    EXPECT_EQ(InWindow(next, window).top(), InWindow(thread, window).top());
    EXPECT_LT(InWindow(next, window).right(), InWindow(previous, window).left());
    EXPECT_LT(InWindow(previous, window).right(), InWindow(thread, window).left());
    EXPECT_LT(InWindow(next, window).bottom(), InWindow(text, window).top());
    // The text takes what the other rows leave: the window grows, it grows.
    EXPECT_LT(InWindow(text, window).bottom(), InWindow(quit, window).top());
    EXPECT_GT(text->height(), size.height() - 3 * next->height() - quit->height() - 60);
    EXPECT_GT(text->width(), size.width() - 60);
  }
  d->Dismiss(kIdCancel);
  QCoreApplication::sendPostedEvents();
}

constexpr Control kListControls[] = {{.kind = ControlKind::kListBox, .id = 4019},
                                     {.kind = ControlKind::kPushButton, .id = kIdOk, .text = "OK"}};
// Shared by both list width tests. The template has no items; each test's procedure adds them in
// Init.
constexpr DialogTemplate kList{.id = 4020, .title = "Select Conference", .controls = kListControls};

TEST(ListWidthTest, AListIsAsWideAsItsLongestItemUpToTheScreen) {
  // The bug: Select Conference cut long conference names off.
  testing::TestApplication();
  class Fill : public DialogProc {
   public:
    // Keeps its own copy of the text, because the procedure belongs to the dialog and outlives the
    // argument.
    explicit Fill(std::string item) : item_(std::move(item)) {}
    void Init(Dialog& d) override {
      d.AddItem(4019, "0  Main");
      d.AddItem(4019, item_);
    }
    std::string item_;
  };
  const std::string names[] = {
      "3  A conference with a rather long name (THEBIGBOARD), Another one (OTHER)",
      "7  " + std::string(400, 'W'),  // wider than any screen
  };
  for (const std::string& name : names) {
    SCOPED_TRACE(name.size());
    Dialog* d = OpenDialog(kList, std::make_unique<Fill>(name));
    QWidget* window = d->widget();
    auto* list = window->findChild<QListWidget*>();
    ASSERT_NE(list, nullptr);
    // Measured with the list's own font, so the bound fits whatever font the machine provides.
    const int text_width = list->fontMetrics().horizontalAdvance(QString::fromStdString(name));
    const QRect screen = window->screen()->availableGeometry();
    EXPECT_LE(window->frameGeometry().width(), screen.width());
    // The screen decides which check applies. On a screen 1024 wide a text of 500 must be visible
    // in full (600 < 1024), while a text of 4000 cannot be, and the window then has to be wider
    // than 1024 * 3 / 4 = 768.
    if (text_width + 100 < screen.width()) {
      EXPECT_GE(list->viewport()->width(), text_width) << window->width();
    } else {
      EXPECT_GT(window->width(), screen.width() * 3 / 4);  // as wide as it can
    }
    d->Dismiss(kIdCancel);
    QCoreApplication::sendPostedEvents();
  }
}

TEST(ListWidthTest, ALongListIsAsWideAsItsLongestItem) {
  // A long list measures only its longest items; the widest is among them.
  testing::TestApplication();
  const std::string longest = "250  A conference with a rather long name (THEBIGBOARD)";
  class Fill : public DialogProc {
   public:
    explicit Fill(std::string longest) : longest_(std::move(longest)) {}
    void Init(Dialog& d) override {
      // The long item stands in the middle of 500, so measuring only the first or the last rows
      // would miss it.
      for (int i = 0; i < 500; ++i)
        d.AddItem(4019, i == 250 ? longest_ : std::to_string(i) + "  Main");
    }
    std::string longest_;
  };
  Dialog* d = OpenDialog(kList, std::make_unique<Fill>(longest));
  auto* list = d->widget()->findChild<QListWidget*>();
  ASSERT_NE(list, nullptr);
  EXPECT_GE(list->viewport()->width(),
            list->fontMetrics().horizontalAdvance(QString::fromStdString(longest)));
  d->Dismiss(kIdCancel);
  QCoreApplication::sendPostedEvents();
}

// The expected origin is half of what the screen has left. For 1025 by 769 that is 625 / 2 = 312
// and 469 / 2 = 234; for the window larger than the screen it is -160 / 2 = -80 and -120 / 2 =
// -60, so the origin may be negative.
TEST(CenteredOriginTest, CentresOnTheScreenOrOnAnAssumedOne) {
  struct Case {
    Extent screen;
    Extent window;
    Origin expected;
  } cases[] = {
      {{1024, 768}, {400, 300}, {312, 234}},
      {{1025, 769}, {400, 300}, {312, 234}},  // integer division
      {{0, 0}, {400, 300}, {120, 90}},        // unknown screen: 640 by 480
      {{640, 480}, {800, 600}, {-80, -60}},   // larger than the screen
  };
  for (const Case& c : cases) EXPECT_EQ(CenteredOrigin(c.screen, c.window), c.expected);
}

TEST(FitToRoomTest, AWindowAndItsFrameStayInTheScreensFreeArea) {
  // Left, top, width and height: the free area runs from 24 down to 744.
  const Placement room{0, 24, 1366, 720};  // a panel above
  // What the frame adds in total, both sides together. The largest window inside it is 1366 - 16 =
  // 1350 by 720 - 48 = 672. A window of 720 by 480 may start no further right than 1366 - 736 =
  // 630 and no lower than 744 - 528 = 216.
  const Extent frame{16, 48};
  struct Case {
    const char* name;
    Placement wanted;
    Placement expected;
  } cases[] = {
      {"fits: stays as it is", {80, 80, 720, 480}, {80, 80, 720, 480}},
      {"too wide and too tall: the room less the frame", {0, 0, 3000, 2000}, {0, 24, 1350, 672}},
      {"sticks out right and below: moved in", {1000, 600, 720, 480}, {630, 216, 720, 480}},
      {"above and left of the room: moved in", {-50, 0, 200, 100}, {0, 24, 200, 100}},
      {"too large and off the room", {900, 900, 2000, 2000}, {0, 24, 1350, 672}},
  };
  for (const Case& c : cases) EXPECT_EQ(FitToRoom(c.wanted, room, frame), c.expected) << c.name;
}

// Many rows of labelled entries, a long list of long items and a text area:
// at its smallest taller than any screen.
const DialogTemplate& TallTemplate() {
  // Static, because a Control only views its text: the strings must live as long as the template.
  // The vector is complete before `controls` takes views of it, since growing it could move the
  // strings.
  static const std::vector<std::string> labels = [] {
    std::vector<std::string> texts;
    for (int i = 0; i < 35; ++i) texts.push_back("Field " + std::to_string(i) + ":");
    return texts;
  }();
  // Also static and filled just once, because the template below holds a span over it.
  static const std::vector<Control> controls = [] {
    std::vector<Control> c;
    for (int i = 0; i < int(labels.size()); ++i) {
      c.push_back({.kind = ControlKind::kStatic, .text = labels[std::size_t(i)], .style = kLabel});
      // The entries get ids 100 to 134, clear of 200 and 201 below.
      c.push_back({.kind = ControlKind::kEntry, .id = 100 + i});
    }
    c.push_back({.kind = ControlKind::kListBox, .id = 200});
    c.push_back({.kind = ControlKind::kMultiLine, .id = 201});
    c.push_back({.kind = ControlKind::kPushButton, .id = kIdOk, .text = "OK", .style = kDefault});
    c.push_back(
        {.kind = ControlKind::kPushButton, .id = kIdCancel, .text = "Cancel", .style = kCancel});
    return c;
  }();
  static const DialogTemplate tall{.id = 4999, .title = "Tall", .controls = controls};
  return tall;
}

TEST(ScreenFitTest, ADialogTallerThanTheScreenFitsAndItsControlsScroll) {
  testing::TestApplication();
  // Init is private here, which is no obstacle: it is called through the base class.
  class Fill : public DialogProc {
    void Init(Dialog& d) override {
      for (int i = 0; i < 300; ++i) d.AddItem(200, std::to_string(i) + std::string(300, 'W'));
      d.SetText(201, std::string(5000, 'x'));
    }
  };
  Dialog* d = OpenDialog(TallTemplate(), std::make_unique<Fill>());
  QWidget* window = d->widget();
  // The window system's frame is known only once the window is shown, so frameGeometry() is read
  // after this wait.
  ASSERT_TRUE(testing::AwaitGui([&] { return window->isVisible(); }));
  const QRect room = window->screen()->availableGeometry();
  EXPECT_TRUE(room.contains(window->frameGeometry()))
      << window->frameGeometry().width() << "x" << window->frameGeometry().height() << " on "
      << room.width() << "x" << room.height();
  // The controls scroll; the last entry can be brought into view, and the
  // button row is in view all the time.
  auto* area = window->findChild<QScrollArea*>();
  ASSERT_NE(area, nullptr);
  // A scroll bar whose maximum is 0 has nothing to scroll.
  EXPECT_GT(area->verticalScrollBar()->maximum(), 0);
  auto* last = static_cast<QLineEdit*>(window->findChildren<QLineEdit*>().back());
  area->ensureWidgetVisible(last);
  // Mapped to the viewport, because that is the part of the scrolled contents the user sees. The
  // buttons below are mapped to the window, whose edges limit them.
  const QRect shown(last->mapTo(area->viewport(), QPoint(0, 0)), last->size());
  EXPECT_TRUE(area->viewport()->rect().contains(shown));
  for (QPushButton* b : window->findChildren<QPushButton*>()) {
    EXPECT_TRUE(window->rect().contains(QRect(b->mapTo(window, QPoint(0, 0)), b->size())));
  }
  d->Dismiss(kIdCancel);
  QCoreApplication::sendPostedEvents();
}

TEST_F(DialogLayoutTest, ADialogThatFitsDoesNotScroll) {
  // List boxes and text edits have scroll bars of their own but are not QScrollAreas, so this
  // finds just the area wrapped around the controls of a dialog that is too tall.
  EXPECT_EQ(dialog_->widget()->findChild<QScrollArea*>(), nullptr);
}

TEST_F(DialogLayoutTest, BarAndFontByControlId) {
  dialog_->SetBarPercent(30, 40);
  EXPECT_EQ(dialog_->BarPercent(30), 40);
  // A value above 100 is cut to 100, not refused.
  dialog_->SetBarPercent(30, 140);
  EXPECT_EQ(dialog_->BarPercent(30), 100);
  // Size, bold and italic are read back; the family isn't compared, as it may not be installed.
  dialog_->SetFont(10, FontChoice{"Courier", 14, true, false});
  const FontChoice f = dialog_->Font(10);
  EXPECT_EQ(f.point_size, 14);
  EXPECT_TRUE(f.bold);
  EXPECT_FALSE(f.italic);
}

}  // namespace
}  // namespace qp::fw
