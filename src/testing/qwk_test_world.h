// QwkWorld: a data directory with a new message base, an empty registry,
// the built-in archivers, the real runner and a notifier that records what
// it is told; for the import and export tests.
//
//   qp::testing::QwkWorld w;
//   qp::QwkImporter importer(w.Services());
//   auto r = importer.ImportQwkPacket(w.in / "MYBBS.QWK");
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "msgbase/filters.h"
#include "msgbase/message_base.h"
#include "msgbase/message_list.h"
#include "msgbase/registry.h"
#include "qwk/archivers.h"
#include "qwk/qwk_import.h"
#include "testing/recording_notifier.h"
#include "testing/test_support.h"
#include "util/runner.h"

namespace qp::testing {

struct QwkWorld {
  QwkWorld() : base(data.path()) {
    base.Create();
    std::filesystem::create_directory(in);
  }

  QwkServices Services() {
    QwkServices s{data.path(), registry, base,     list,      archivers,
                  runner,      notifier, &filters, tmp.path()};
    return s;
  }

  // The work directories left behind (there should be none).
  std::vector<std::filesystem::path> Leftovers() const {
    std::vector<std::filesystem::path> out;
    for (const auto& e : std::filesystem::directory_iterator(tmp.path())) out.push_back(e.path());
    for (const auto& e : std::filesystem::directory_iterator(data.path())) {
      if (e.is_directory() && e.path() != in && e.path().filename() != "out")
        out.push_back(e.path());
    }
    return out;
  }

  TempDir data;
  TempDir tmp;
  std::filesystem::path in = data.path() / "in";
  MessageBase base;
  MessageList list;
  Registry registry;
  ArchiverTable archivers = ParseArchivers(BuiltInArchiverText()).table;
  PosixSessionRunner runner;
  RecordingNotifier notifier;
  FilterLists filters;
};

}  // namespace qp::testing
