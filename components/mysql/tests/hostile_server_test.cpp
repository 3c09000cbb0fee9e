// The client against servers that break the MySQL protocol on purpose, on
// loopback: a result that never ends, a row longer than its packet, a port
// that answers something else than a MySQL greeting. Each ends with a clear
// error at its bound, and the connection stays usable where it can.
#include "support/run.hpp"

#include <test_support/loopback_server.hpp>

#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <string>
#include <string_view>

namespace velmorine::mysql::testing {
namespace {

using test_support::recv_exact;
using test_support::send_all;

std::string packet(std::uint8_t seq, std::string_view body) {
  const std::size_t n = body.size();
  std::string out{static_cast<char>(n & 0xFF), static_cast<char>((n >> 8) & 0xFF), static_cast<char>((n >> 16) & 0xFF),
                  static_cast<char>(seq)};
  return out.append(body);
}

std::string lenenc(std::string_view s) {
  std::string out;
  if (s.size() < 251) {
    out.push_back(static_cast<char>(s.size()));
  } else {
    out.push_back('\xfd');
    for (int i = 0; i < 3; ++i) out.push_back(static_cast<char>((s.size() >> (8 * i)) & 0xFF));
  }
  return out.append(s);
}

std::string le(std::uint32_t v, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
  return out;
}

// Protocol 10 greeting: 4.1 protocol, secure connection, transactions,
// multi statements and results, plugin auth; no TLS.
std::string greeting() {
  const std::uint32_t caps = 1 | 2 | 4 | 8 | (1 << 9) | (1 << 13) | (1 << 15) | (1 << 16) | (1 << 17) | (1 << 19);
  std::string body = "\x0a";
  body += std::string("5.5.5-10.11.0-hostile\0", 22);
  body += le(7, 4) + std::string("abcdefgh\0", 9) + le(caps & 0xFFFF, 2) + "\x2d" + le(2, 2) + le(caps >> 16, 2);
  body += std::string(1, '\x15') + std::string(10, '\0') + std::string("ijklmnopqrst\0", 13);
  body += std::string("mysql_native_password\0", 22);
  return packet(0, body);
}

const std::string ok_body("\x00\x00\x00\x02\x00\x00\x00", 7);
const std::string eof_body("\xfe\x00\x00\x02\x00", 5);

std::string column(std::string_view name) {
  return lenenc("def") + lenenc("") + lenenc("t") + lenenc("t") + lenenc(name) + lenenc(name) + "\x0c" + le(45, 2) +
         le(1 << 24, 4) + "\xfd" + le(0, 2) + std::string("\0\0\0", 3);
}

std::optional<std::string> read_packet(int fd) {
  auto header = recv_exact(fd, 4);
  if (!header) return std::nullopt;
  const std::size_t n = static_cast<std::uint8_t>((*header)[0]) | static_cast<std::uint8_t>((*header)[1]) << 8 |
                        static_cast<std::uint8_t>((*header)[2]) << 16;
  return recv_exact(fd, n);
}

const std::string after_many_rows = "after many rows: ";
constexpr int many_rows = 3000;

// A server that logs anyone in and answers each query by its text.
struct HostileServer {
  std::atomic<int> rows_sent{0};
  test_support::LoopbackServer server{[this](int fd) { serve(fd); }};

  void serve(int fd) {
    if (!send_all(fd, greeting()) || !read_packet(fd) || !send_all(fd, packet(2, ok_body))) return;
    for (;;) {
      auto command = read_packet(fd);
      if (!command || command->empty() || (*command)[0] == '\x01') return;  // gone, or COM_QUIT
      if ((*command)[0] != '\x03') {
        if (!send_all(fd, packet(1, ok_body))) return;
        continue;
      }
      std::string text = command->substr(1);
      // "after many rows: ...": that many good rows come first, so the
      // broken one is read well into the result.
      int good = 0;
      if (text.starts_with(after_many_rows)) {
        text = text.substr(after_many_rows.size());
        good = many_rows;
      }
      // The good rows of `values` values each, numbered from 4 on; `seq`
      // is left at the next number.
      auto good_rows = [&](int values, std::uint8_t& seq) {
        std::string out;
        for (int i = 0; i < good; ++i) {
          std::string body;
          for (int v = 0; v < values; ++v) body += lenenc("r" + std::to_string(i));
          out += packet(seq++, body);
        }
        return out;
      };
      std::uint8_t seq = 4;
      std::string head = packet(1, "\x01") + packet(2, column("v")) + packet(3, eof_body);
      if (text == "endless rows") {
        // 60 kB rows until the client goes away.
        if (!send_all(fd, head)) return;
        const std::string value = lenenc(std::string(60000, 'x'));
        for (std::uint8_t seq = 4;; ++seq) {
          if (!send_all(fd, packet(seq, value))) return;
          ++rows_sent;
        }
      }
      if (text == "hang up mid-result") {
        send_all(fd, head);
        return;
      }
      if (text == "row with more values") {
        head += good_rows(1, seq);
        if (!send_all(fd, head + packet(seq, lenenc("a") + lenenc("b")) + packet(seq + 1, eof_body))) return;
        continue;
      }
      if (text == "row with fewer values") {
        std::string two = packet(1, "\x02") + packet(2, column("v")) + packet(3, column("w")) + packet(4, eof_body);
        seq = 5;
        two += good_rows(2, seq);
        if (!send_all(fd, two + packet(seq, lenenc("a")) + packet(seq + 1, eof_body))) return;
        continue;
      }
      if (text.starts_with("refuse ")) {
        // The server's ERR packet with the number the text names.
        const auto code = static_cast<std::uint32_t>(std::stoul(text.substr(7)));
        if (!send_all(fd, packet(1, "\xff" + le(code, 2) + "#HY000refused by the hostile server"))) return;
        continue;
      }
      if (text == "value not in UTF-8") {
        head += good_rows(1, seq);
        if (!send_all(fd, head + packet(seq, lenenc("\xc3\x28")) + packet(seq + 1, eof_body))) return;
        continue;
      }
      if (text == "row longer than its packet") {
        // The value claims 1000 bytes; its packet holds 3.
        head += good_rows(1, seq);
        if (!send_all(fd, head + packet(seq, std::string("\xfc\xe8\x03" "abc", 6)) + packet(seq + 1, eof_body))) return;
        continue;
      }
      if (!send_all(fd, head + packet(4, lenenc("ok")) + packet(5, eof_body))) return;
    }
  }

  MySqlOptions options() {
    MySqlOptions o;
    o.host = "127.0.0.1";
    o.port = server.port();
    o.user = "u";
    o.password = "p";
    o.blocking_pool = &test_runtime().blocking_pool();
    o.max_result_bytes = 1 << 20;
    return o;
  }
};

TEST(HostileMySqlServer, ABrokenResultFailsClearlyAndTheConnectionGoesOn) {
  HostileServer hostile;
  auto conn = connect_or_die(hostile.options());
  struct Case {
    const char* sql;
    const char* error;
  };
  const Case cases[] = {
      {"endless rows", "Result too large: more than 1048576 bytes of rows"},
      {"row longer than its packet",
       "Malformed packet: a value of a row runs past the end of the packet that carries the row"},
      {"row with more values", "Malformed packet: a row holds 2 values but the result has 1 columns"},
      {"row with fewer values", "Malformed packet: a row holds 1 values but the result has 2 columns"},
  };
  int connections = hostile.server.accepted();
  // Every form: rows converted as they are read, rows kept as sent, and
  // rows handed to a sink one at a time, the broken row first or after many
  // good ones (those handed over before it all reach the sink).
  enum class Form { Converted, Kept, Handed };
  for (Form form : {Form::Converted, Form::Kept, Form::Handed})
  for (bool late : {false, true})
  for (const auto& c : cases) {
    const std::string sql = (late ? after_many_rows : "") + c.sql;
    std::optional<MySqlError> failure;
    std::size_t handed = 0;
    if (form == Form::Converted) {
      if (auto r = run(mysql_run_query(conn, sql)); !r) failure = r.error();
    } else if (form == Form::Kept) {
      if (auto r = run(mysql_run_text_query(conn, sql)); !r) failure = r.error();
    } else {
      auto r = run(mysql_run_query_into(conn, sql, [&handed](const cell::Row&) { ++handed; }));
      if (!r) failure = r.error();
    }
    ASSERT_TRUE(failure) << sql;
    EXPECT_EQ(failure->text, c.error) << sql;
    // Every good row before the broken one reached the sink.
    if (form == Form::Handed && late && std::string_view(c.sql) != "endless rows") {
      EXPECT_EQ(handed, std::size_t{many_rows}) << sql;
    }
    // The abandoned stream was replaced: the next statement runs, in step.
    auto next = run(mysql_select(conn, "SELECT 'ok'"));
    ASSERT_TRUE(next) << sql << ": " << next.error().text;
    EXPECT_EQ((*next)[0][0], cell::CellValue("ok"));
    EXPECT_EQ(hostile.server.accepted(), ++connections) << sql;
  }
  // A value that does not convert ends the rows there, on every form, and
  // the rest of the result is read: the connection stays.
  for (Form form : {Form::Converted, Form::Kept, Form::Handed}) {
    const std::string sql = after_many_rows + "value not in UTF-8";
    std::optional<MySqlError> failure;
    std::size_t handed = 0;
    if (form == Form::Converted) {
      if (auto r = run(mysql_run_query(conn, sql)); !r) failure = r.error();
    } else if (form == Form::Kept) {
      // Kept as sent: the value fails when it is read.
      auto r = run(mysql_run_text_query(conn, sql));
      ASSERT_TRUE(r) << r.error().text;
      cell::Row row;
      for (std::size_t i = 0; i < r->rows.size() && !failure; ++i)
        if (auto ok = r->rows.convert(i, row); !ok) failure = MySqlError::other(ok.error().message());
    } else {
      auto r = run(mysql_run_query_into(conn, sql, [&handed](const cell::Row&) { ++handed; }));
      if (!r) failure = r.error();
      EXPECT_EQ(handed, std::size_t{many_rows});
    }
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->text, "invalid UTF-8: invalid utf-8 sequence of 1 bytes from index 0");
    auto next = run(mysql_select(conn, "SELECT 'ok'"));
    ASSERT_TRUE(next) << next.error().text;
    EXPECT_EQ(hostile.server.accepted(), connections);
  }
  // The endless result stopped at its bound: about 17 rows of 60 kB, not
  // the server's endless stream (a few more sit in the sockets' buffers).
  EXPECT_GE(hostile.rows_sent.load(), 17);
}

TEST(HostileMySqlServer, APortThatIsNotMySqlSaysSo) {
  struct Case {
    const char* what;
    test_support::LoopbackServer::Serve serve;
    std::string error;
  };
  const std::string greeting_stage = "Lost connection to server at 'handshake: reading initial communication packet': ";
  const std::string not_mysql = greeting_stage +
                                "the server sent no MySQL greeting: it closed the connection or sent something else "
                                "(is this the port of a MySQL server?)";
  const Case cases[] = {
      {"an HTTP server that hangs up", [](int fd) { send_all(fd, "HTTP/1.1 400 Bad Request\r\n\r\n"); }, not_mysql},
      {"an SSH server that waits",
       [](int fd) {
         send_all(fd, "SSH-2.0-OpenSSH_9.2\r\n");
         recv_exact(fd, 1);  // until the client gives up
       },
       not_mysql},
      {"a server that hangs up at once", [](int) {}, not_mysql},
      {"a server that says nothing", [](int fd) { recv_exact(fd, 1); },
       greeting_stage + "no MySQL greeting arrived within 1 s (is this the port of a MySQL server?)"},
  };
  for (const auto& c : cases) {
    test_support::LoopbackServer server(c.serve);
    MySqlOptions o;
    o.host = "127.0.0.1";
    o.port = server.port();
    o.blocking_pool = &test_runtime().blocking_pool();
    o.connect_timeout_seconds = 1;
    auto r = run(mysql_connect(o, false));
    ASSERT_FALSE(r) << c.what;
    EXPECT_EQ(r.error().text, c.error) << c.what;
  }
}

// On an open connection the cause decides whether the connection is replaced
// before the next statement: one that breaks it is, a statement the server
// refused (its own time limit included) leaves it in place. A result given up
// at the client's own bound is replaced whatever its cause: its rest is unread.
TEST(HostileMySqlServer, EachFailureKeepsItsCause) {
  using runtime::FailureCause;
  using runtime::failure_cause_name;
  HostileServer hostile;
  auto conn = connect_or_die(hostile.options());
  struct Statement {
    const char* sql;
    FailureCause cause;
    bool replaced;
  };
  const Statement statements[] = {
      {"endless rows", FailureCause::Unclassified, true},  // our own bound, not the server's doing
      {"row longer than its packet", FailureCause::Protocol, true},
      {"row with more values", FailureCause::Protocol, true},
      {"hang up mid-result", FailureCause::LostConnection, true},
      {"refuse 1927", FailureCause::LostConnection, true},  // the server killed the connection
      {"refuse 1064", FailureCause::ServerRefusal, false},  // a syntax error
      {"refuse 1969", FailureCause::ServerRefusal, false},  // MariaDB's max_statement_time
      {"refuse 3024", FailureCause::ServerRefusal, false},  // MySQL's max_execution_time
      {"refuse 1044", FailureCause::Login, false},          // a database the user may not use
  };
  int connections = hostile.server.accepted();
  for (const auto& c : statements) {
    auto r = run(mysql_run_query(conn, c.sql));
    ASSERT_FALSE(r) << c.sql;
    EXPECT_EQ(failure_cause_name(r.error().cause()), failure_cause_name(c.cause)) << c.sql << ": " << r.error().text;
    auto next = run(mysql_select(conn, "SELECT 'ok'"));
    ASSERT_TRUE(next) << c.sql << ": " << next.error().text;
    EXPECT_EQ((*next)[0][0], cell::CellValue("ok"));
    if (c.replaced) ++connections;
    EXPECT_EQ(hostile.server.accepted(), connections) << c.sql;
  }

  struct Connect {
    const char* what;
    test_support::LoopbackServer::Serve serve;
    FailureCause cause;
  };
  const std::string denied =
      "\xff" + le(1045, 2) + "#28000Access denied for user 'u'@'localhost' (using password: YES)";
  const Connect connects[] = {
      {"a wrong password",
       [&denied](int fd) {
         if (send_all(fd, greeting()) && read_packet(fd)) send_all(fd, packet(2, denied));
       },
       FailureCause::Login},
      {"an HTTP server that hangs up", [](int fd) { send_all(fd, "HTTP/1.1 400 Bad Request\r\n\r\n"); },
       FailureCause::Protocol},
      {"a server that says nothing", [](int fd) { recv_exact(fd, 1); }, FailureCause::Timeout},
  };
  for (const auto& c : connects) {
    test_support::LoopbackServer server(c.serve);
    MySqlOptions o = hostile.options();
    o.port = server.port();
    o.connect_timeout_seconds = 1;
    auto r = run(mysql_connect(o, false));
    ASSERT_FALSE(r) << c.what;
    EXPECT_EQ(failure_cause_name(r.error().cause()), failure_cause_name(c.cause)) << c.what << ": " << r.error().text;
  }

  // Nothing listens on the port of a server that has gone.
  MySqlOptions gone = hostile.options();
  {
    test_support::LoopbackServer server([](int) {});
    gone.port = server.port();
  }
  auto r = run(mysql_connect(gone, false));
  ASSERT_FALSE(r);
  EXPECT_EQ(failure_cause_name(r.error().cause()), "Network") << r.error().text;
  // The refusal itself (ECONNREFUSED), not the errno the library's
  // non-blocking connect started with (EINPROGRESS, 115).
  EXPECT_EQ(r.error().text, "Can't connect to server on '127.0.0.1' (111)");
}

}  // namespace
}  // namespace velmorine::mysql::testing
