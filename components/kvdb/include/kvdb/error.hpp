// The error of the whole key-value layer, with the texts the page shows.
#pragma once

#include <runtime/failure_cause.hpp>

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

namespace velmorine::kvdb {

// The parse errors of a console command line.
enum class KvCommandErrorKind : std::uint8_t {
  Parse,
  SetSyntax,
  Empty,
  Unknown,
  Regex,
  WrongLength,
  WrongLengthEither,
};

enum class KvErrorKind : std::uint8_t {
  InvalidCursor,
  DataTypeMismatch,
  GetContentUnsupported,
  DownloadContentUnsupported,
  KeyNotFound,
  Command,
  Io,
  Redis,
  Http,
  Url,
  Proxy,
  Message,
  ReadOnly,
};

struct KvError {
  KvErrorKind kind = KvErrorKind::Message;
  // The carried text: the cursor kind, the message, the wrapped error's own
  // text, or (Command) the whole parse error text.
  std::string text;
  std::string received;  // DataTypeMismatch: what was received (`text` holds what was expected)
  // What the wrapped client made of a Redis, HTTP or tunnel failure; the
  // layer's own refusals are Unclassified. Not part of equality: two errors
  // that read the same are the same to every caller.
  runtime::FailureCause classified = runtime::FailureCause::Unclassified;

  static KvError invalid_cursor(std::string expected) { return {KvErrorKind::InvalidCursor, std::move(expected), {}}; }
  static KvError mismatch(std::string expected, std::string received) {
    return {KvErrorKind::DataTypeMismatch, std::move(expected), std::move(received)};
  }
  static KvError get_content_unsupported() { return {KvErrorKind::GetContentUnsupported, {}, {}}; }
  static KvError download_content_unsupported() { return {KvErrorKind::DownloadContentUnsupported, {}, {}}; }
  static KvError key_not_found() { return {KvErrorKind::KeyNotFound, {}, {}}; }
  static KvError empty_command() { return {KvErrorKind::Command, "Empty Command", {}}; }
  static KvError io(std::string t) { return {KvErrorKind::Io, std::move(t), {}}; }
  static KvError redis(std::string t, runtime::FailureCause cause) {
    return {KvErrorKind::Redis, std::move(t), {}, cause};
  }
  static KvError proxy(std::string t) {
    return {KvErrorKind::Proxy, std::move(t), {}, runtime::FailureCause::Network};
  }
  static KvError message(std::string t) { return {KvErrorKind::Message, std::move(t), {}}; }
  static KvError read_only() { return {KvErrorKind::ReadOnly, {}, {}}; }

  std::string message() const;
  runtime::FailureCause cause() const { return classified; }
  friend bool operator==(const KvError& a, const KvError& b) {
    return a.kind == b.kind && a.text == b.text && a.received == b.received;
  }
};

// The key-to-bytes failure: expected "Hex Bytes", received "Invalid Hex String".
KvError invalid_hex_key();

inline constexpr std::string_view select_refused_text =
    "The 'SELECT' command has been disabled, please select directly from the database list.";

}  // namespace velmorine::kvdb
