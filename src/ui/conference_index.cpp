#include "ui/conference_index.h"

#include <QFont>
#include <QFontDatabase>
#include <algorithm>
#include <any>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "framework/dialog.h"
#include "framework/message_box.h"
#include "reading/reader_logic.h"
#include "resources/aux_templates.h"
#include "ui/aux_dialogs.h"
#include "ui/sort_options.h"
#include "util/text.h"

namespace qp {
namespace {

// ---- the line ---------------------------------------------------------------------

// A column's text: a tab in it would end the column early.
std::string ColumnText(std::string text) {
  std::replace(text.begin(), text.end(), fw::kColumnSeparator, ' ');
  return text;
}

// ---- the dialog -------------------------------------------------------------------

// The list is read in columns: a fixed-pitch font.
fw::FontChoice FixedPitchFont() {
  const QFont f = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  return fw::FontChoice{f.family().toStdString(), f.pointSize(), false, false};
}

// The code page of every board's texts, read once per filling of the list.
using Origins = std::map<std::int32_t, TextOrigin>;

Origins OriginsByBbs(const Registry& registry) {
  Origins origins;
  registry.Read([&](const BbsTable& boards) {
    for (const auto& bbs : boards.entries()) origins.emplace(bbs->BbsNumber, OriginOf(bbs.get()));
  });
  return origins;
}

// The line of a message; a board no longer registered counts as QWK.
std::string LineOf(const MessageEntry& e, const Origins& origins) {
  const auto origin = origins.find(e.BbsNumber);
  return IndexLine(e, origin == origins.end() ? TextOrigin::kQwk : origin->second);
}

std::uint16_t OptionOfKey(int key) {
  switch (key) {
    case 'D':
    case 'd':
      return kArchiveDiscard;
    case 'K':
    case 'k':
      return kArchiveKeep;
    case 'E':
    case 'e':
      return kArchiveExpire;
    default:
      return kArchiveNone;
  }
}

class ConferenceIndexProc : public fw::DialogProc {
 public:
  ConferenceIndexProc(ViewRecord& record, const ConferenceIndexServices& services)
      : record_(record), services_(services) {}

  void Init(fw::Dialog& d) override {
    d.SetFont(res::kIndexList, FixedPitchFont());
    Fill(d, record_.position);
    d.SetFocus(res::kIndexList);
  }

  bool Command(fw::Dialog& d, int id, std::any&) override {
    switch (id) {
      case fw::kIdOk:
        Read(d);
        return true;
      case res::kIndexSort:
        RunSortOptionsDialog(view(), d.widget());
        Refill(d, 0);
        return true;
      case res::kIndexProcess:
        Process(d);
        return true;
      case res::kIndexBulk: {
        const int line = d.SelectedItem(res::kIndexList);
        RunBulkMarkDialog(view(), services_.messages, d.widget());
        Refill(d, line < 0 ? 0 : static_cast<std::size_t>(line));
        return true;
      }
      default:
        return false;  // Cancel, Escape and the close button close: kClosed
    }
  }

  void Control(fw::Dialog& d, int id, fw::Notify what) override {
    if (id == res::kIndexList && what == fw::Notify::kEnter) Read(d);
  }

  bool Key(fw::Dialog& d, const fw::KeyPress& key) override {
    if (!key.ctrl && !key.alt) return false;
    const std::uint16_t option = OptionOfKey(key.key);
    if (option == kArchiveNone) return false;  // Alt+S and the other mnemonics
    const int line = d.SelectedItem(res::kIndexList);
    if (line < 0) return true;
    Mark(d, static_cast<std::size_t>(line), option);
    if (!key.ctrl && line + 1 < d.ItemCount(res::kIndexList)) {
      d.SelectItem(res::kIndexList, line + 1);
    }
    return true;
  }

  IndexExit exit = IndexExit::kClosed;

 private:
  View& view() { return *record_.view; }

  // Lists the view and selects the line at `position` (the last line when the
  // view has become shorter).
  void Fill(fw::Dialog& d, std::size_t position) {
    const Origins origins = OriginsByBbs(services_.registry);
    d.ClearItems(res::kIndexList);
    const View& v = view();
    std::vector<std::string> lines;
    lines.reserve(v.size());
    for (std::size_t at = 0; at < v.size(); ++at) {
      const EntryPtr e = v.MessageAt(at);
      // A message purged meanwhile keeps its (empty) line: lines stay view positions.
      lines.push_back(e ? LineOf(*e, origins) : std::string());
    }
    d.AddItems(res::kIndexList, lines);
    if (v.empty()) return;
    record_.position = std::min(position, v.size() - 1);
    d.SelectItem(res::kIndexList, static_cast<int>(record_.position));
  }

  // After Sort and Bulk: an empty view closes the index as Cancel does.
  void Refill(fw::Dialog& d, std::size_t position) {
    if (view().empty()) {
      d.Dismiss(fw::kIdCancel);
      return;
    }
    Fill(d, position);
  }

  void Mark(fw::Dialog& d, std::size_t line, std::uint16_t option) {
    const EntryPtr e = view().MessageAt(line);
    if (!e) return;
    const DateTimeParts now = CurrentClock().Now();
    services_.messages.Edit(*e, [&](MessageEntry& m) {
      m.ArchiveOption = option;
      if (option == kArchiveExpire && m.ExpiryDate == 0) m.ExpiryDate = DefaultExpiryDate(now);
    });
    // The one line that changed; the others stand as they are.
    d.SetItemText(res::kIndexList, static_cast<int>(line),
                  LineOf(*e, OriginsByBbs(services_.registry)));
  }

  void Read(fw::Dialog& d) {
    const int line = d.SelectedItem(res::kIndexList);
    if (line < 0) return;
    record_.position = static_cast<std::size_t>(line);
    exit = IndexExit::kRead;
    d.Dismiss(fw::kIdOk);
  }

  void Process(fw::Dialog& d) {
    ProcessView(view());
    if (view().empty()) {
      exit = IndexExit::kEndOfMessages;
      d.Dismiss(fw::kIdOk);
      return;
    }
    Fill(d, 0);
  }

  ViewRecord& record_;
  const ConferenceIndexServices& services_;
};

}  // namespace

std::string IndexLine(const MessageEntry& entry, TextOrigin origin) {
  const std::string columns[] = {
      std::string(ArchiveMarkLetter(entry.ArchiveOption)),
      IntToText(entry.MessageNumber),
      DayText(entry.Date),
      ColumnText(DisplayField(entry.FromName.View(), origin)),
      ColumnText(DisplayField(entry.ToName.View(), origin)),
      ColumnText(DisplayField(entry.Subject.View(), origin)),
  };
  std::string line;
  for (const std::string& column : columns) {
    if (&column != &columns[0]) line += fw::kColumnSeparator;
    line += column;
  }
  return line;
}

IndexExit RunConferenceIndexDialog(ViewRecord& record, const ConferenceIndexServices& services,
                                   QWidget* owner) {
  if (!record.view || record.view->empty()) {
    fw::Notice(owner, "No messages.", "Conference Index");
    record.view.reset();
    return IndexExit::kClosed;
  }
  ConferenceIndexProc proc(record, services);
  fw::RunDialog(res::kConferenceIndexDialog, proc, owner);
  // The index has closed before the main window is asked for what follows.
  switch (proc.exit) {
    case IndexExit::kRead:
      if (services.open_reader) services.open_reader(record);
      break;
    case IndexExit::kEndOfMessages:
      if (services.end_of_messages) services.end_of_messages(record);
      break;
    case IndexExit::kClosed:
      record.view.reset();
      break;
  }
  return proc.exit;
}

}  // namespace qp
