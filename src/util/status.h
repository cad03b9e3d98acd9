// Status and Result<T>: expected failures returned as values.
//
//   qp::Result<ConfigRecord> r = LoadConfig(dir);
//   if (!r.ok()) ShowNotice(r.status().message());
//   else use(r.value());
//
// Unexpected I/O failures do not come back this way: they take the fatal
// path (fatal.h). Asking an error Result for its value is a fault of the
// program: it takes the fatal path too, in every build, instead of reading
// a value that is not there.
#pragma once

#include <optional>
#include <string>
#include <utility>

#include "util/fatal.h"

namespace qp {

enum class StatusCode {
  kOk,
  kNotFound,  // a file or record that is not there
  kCorrupt,   // bytes that do not form what they should
  kIo,        // the system refused a read or write
  kInvalid,   // a request the caller should not have made
};

class [[nodiscard]] Status {
 public:
  Status() = default;
  Status(StatusCode code, std::string message) : code_(code), message_(std::move(message)) {}

  static Status Ok() { return Status(); }
  static Status NotFound(std::string m) { return Status(StatusCode::kNotFound, std::move(m)); }
  static Status Corrupt(std::string m) { return Status(StatusCode::kCorrupt, std::move(m)); }
  static Status Io(std::string m) { return Status(StatusCode::kIo, std::move(m)); }
  static Status Invalid(std::string m) { return Status(StatusCode::kInvalid, std::move(m)); }

  bool ok() const { return code_ == StatusCode::kOk; }
  StatusCode code() const { return code_; }
  const std::string& message() const { return message_; }

 private:
  StatusCode code_ = StatusCode::kOk;
  std::string message_;
};

template <typename T>
class [[nodiscard]] Result {
 public:
  Result(T value) : value_(std::move(value)) {}          // NOLINT: implicit by design
  Result(Status status) : status_(std::move(status)) {}  // NOLINT

  bool ok() const { return value_.has_value(); }
  const Status& status() const { return status_; }
  T& value() {
    CheckOk();
    return *value_;
  }
  const T& value() const {
    CheckOk();
    return *value_;
  }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }

 private:
  void CheckOk() const {
    if (!value_.has_value()) Fatal("A value was read from a failed result: " + status_.message());
  }

  std::optional<T> value_;
  Status status_;
};

}  // namespace qp
