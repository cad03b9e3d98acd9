// AddBbs: registers a QWK board with the given conferences, for the tests of
// the dialogs that list boards and conferences.
//
//   qp::Registry registry;
//   qp::testing::AddBbs(registry, 1, "ALPHA", {{0, "Main"}, {5, "Chat"}});
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "msgbase/registry.h"

namespace qp::testing {

inline void AddBbs(Registry& registry, std::int32_t number, std::string_view id,
                   std::vector<std::pair<std::int32_t, std::string>> conferences) {
  BbsEntry bbs;
  bbs.BbsNumber = number;
  bbs.Kind = kKindQwk;
  bbs.BbsId = id;
  for (const auto& [n, name] : conferences) bbs.conferences.Add(n, name, false, false, 4);
  const bool inserted =
      registry.Write([&](BbsTable& boards) { return boards.Insert(std::move(bbs)) != nullptr; });
  ASSERT_TRUE(inserted);
}

}  // namespace qp::testing
