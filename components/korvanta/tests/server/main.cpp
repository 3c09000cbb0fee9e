// A Korvanta server for the tests, one thread per connection, blocking
// sockets on 127.0.0.1.
//
//   korvanta-test-server [--port N] [--password P] [--memory KIB] [--time T] [--lanes L]
//
// It prints "port N" once it listens. Hooks for the tests:
//   a query whose text contains /*cut*/ gets half of its reply, then the
//     whole server exits (a server killed in the middle of a reply);
//   a request whose text contains /*stall*/ is never answered;
//   korvanta_handshakes() counts the handshakes accepted so far;
//   korvanta_open_flags() gives the open flags this connection sent.
#include <korvanta/encoding.hpp>
#include <korvanta/key.hpp>

#include <sqlite3.h>
#include <openssl/crypto.h>
#include <openssl/rand.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <thread>

using namespace velmorine::korvanta;

namespace {

// Speaks the Korvanta protocol over TCP in front of SQLite. The main function fills the global
// options, listens on loopback and gives each accepted socket its own detached thread running
// serve. There the order is fixed: greeting, nonces and Argon2 costs, password proof, database
// path with open flags, then a loop of tagged requests. Each connection opens its own SQLite
// handle, so threads share just the handshake counter and the options. A failed read or send ends
// the connection, while SQL errors go back as refusals and the loop goes on.
struct Options {
  int port = 0;
  std::string password = "secret";
  Argon2Settings settings{19 * 1024, 2, 1};
};

// Atomic because connection threads add to it while SQL functions on other threads read it.
std::atomic<long> handshakes{0};
// Written by main before the first thread starts and only read afterwards, so it needs no lock.
Options options;

// Reads exactly n bytes; false when the peer went away.
bool read_exact(int fd, void* dst, std::size_t n) {
  auto* p = static_cast<std::uint8_t*>(dst);
  while (n > 0) {
    ssize_t r = ::recv(fd, p, n, 0);
    // Zero means the peer closed, negative an error; bytes already received for this item are then
    // dropped by the callers.
    if (r <= 0) return false;
    p += r;
    n -= static_cast<std::size_t>(r);
  }
  return true;
}

bool send_all(int fd, const Bytes& b) {
  std::size_t done = 0;
  while (done < b.size()) {
    // Without MSG_NOSIGNAL, writing to a closed peer would raise SIGPIPE and end the whole
    // process, not just this connection. A short write is resumed from `done`.
    ssize_t w = ::send(fd, b.data() + done, b.size() - done, MSG_NOSIGNAL);
    if (w <= 0) return false;
    done += static_cast<std::size_t>(w);
  }
  return true;
}

// Seven bits per byte, lowest group first, high bit set while more follow: AC 02 gives 0x2C + (2
// << 7) = 300. Ten bytes that all carry the high bit yield nullopt.
std::optional<std::uint64_t> read_varint(int fd) {
  std::uint64_t v = 0;
  for (unsigned shift = 0; shift < 70; shift += 7) {
    std::uint8_t b;
    if (!read_exact(fd, &b, 1)) return std::nullopt;
    v |= static_cast<std::uint64_t>(b & 0x7F) << shift;
    if (!(b & 0x80)) return v;
  }
  return std::nullopt;
}

std::optional<std::string> read_text(int fd) {
  auto n = read_varint(fd);
  // The 64 MiB limit is checked before the string is allocated. A length of zero passes and gives
  // an empty text.
  if (!n || *n > (64u << 20)) return std::nullopt;
  std::string s(*n, '\0');
  if (!read_exact(fd, s.data(), s.size())) return std::nullopt;
  return s;
}

void sql_handshakes(sqlite3_context* ctx, int, sqlite3_value**) { sqlite3_result_int64(ctx, handshakes.load()); }
void sql_open_flags(sqlite3_context* ctx, int, sqlite3_value**) {
  sqlite3_result_int64(ctx, reinterpret_cast<std::intptr_t>(sqlite3_user_data(ctx)));
}

// Uses the type of the stored value, not the declared column type, so rows of one column may
// differ in kind. SQL NULL becomes a default KorvantaValue.
KorvantaValue cell(sqlite3_stmt* st, int i) {
  switch (sqlite3_column_type(st, i)) {
    case SQLITE_INTEGER: return KorvantaValue(static_cast<std::int64_t>(sqlite3_column_int64(st, i)));
    case SQLITE_FLOAT: return KorvantaValue(sqlite3_column_double(st, i));
    case SQLITE_BLOB: {
      // A zero-length blob comes back as a null pointer with a byte count of 0, which makes an
      // empty vector.
      auto* p = static_cast<const std::uint8_t*>(sqlite3_column_blob(st, i));
      return KorvantaValue(KorvantaBlob{std::vector<std::uint8_t>(p, p + sqlite3_column_bytes(st, i))});
    }
    case SQLITE_TEXT: {
      auto* p = sqlite3_column_text(st, i);
      return KorvantaValue(KorvantaText{std::vector<std::uint8_t>(p, p + sqlite3_column_bytes(st, i))});
    }
    default: return KorvantaValue{};
  }
}

// Runs every statement of the text; the result is the last one that has
// columns (or none).
Bytes run_query(sqlite3* db, const std::string& sql) {
  const auto started = std::chrono::steady_clock::now();
  KorvantaQueryResult result;
  const char* rest = sql.c_str();
  while (rest && *rest) {
    sqlite3_stmt* st = nullptr;
    // SQLite moves `rest` past the statement it compiled, which is what advances the loop. An
    // error here discards the results gathered so far, but earlier statements have already run.
    if (sqlite3_prepare_v2(db, rest, -1, &st, &rest) != SQLITE_OK) {
      Bytes out;
      append_refusal(out, sqlite3_errmsg(db));
      return out;
    }
    // Whitespace or a comment alone compiles to no statement; `rest` has still moved on.
    if (!st) continue;
    const int n = sqlite3_column_count(st);
    KorvantaQueryResult one;
    for (int i = 0; i < n; ++i) {
      // The declared type is null for expressions such as `a + 1`, sent as an empty string.
      const char* type = sqlite3_column_decltype(st, i);
      one.columns.push_back({sqlite3_column_name(st, i), type ? type : ""});
    }
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW)
      for (int i = 0; i < n; ++i) one.values.push_back(cell(st, i));
    sqlite3_finalize(st);
    if (rc != SQLITE_DONE) {
      Bytes out;
      append_refusal(out, sqlite3_errmsg(db));
      return out;
    }
    // A statement without columns never replaces a result that has some: for "SELECT 1; CREATE
    // TABLE t(a)" the SELECT's row is returned.
    if (n > 0 || result.columns.empty()) result = std::move(one);
  }
  // Counts the most recently completed INSERT, UPDATE or DELETE on this connection, not the sum
  // over the text.
  result.rows_affected = static_cast<std::uint64_t>(sqlite3_changes64(db));
  result.duration = static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count());
  Bytes out;
  append_ok(out);
  append_query_result(out, result);
  return out;
}

Bytes status_of(sqlite3* db, int rc) {
  Bytes out;
  if (rc == SQLITE_OK) append_ok(out);
  else append_refusal(out, sqlite3_errmsg(db));
  return out;
}

// The first failing statement stops the loop, and a failed BEGIN skips it altogether.
Bytes run_transaction(sqlite3* db, const std::vector<std::string>& statements) {
  int rc = sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
  for (std::size_t i = 0; rc == SQLITE_OK && i < statements.size(); ++i)
    rc = sqlite3_exec(db, statements[i].c_str(), nullptr, nullptr, nullptr);
  if (rc != SQLITE_OK) {
    // The refusal is built before ROLLBACK, since that call would overwrite the connection's error
    // message.
    Bytes out = status_of(db, rc);
    sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    return out;
  }
  return status_of(db, sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr));
}

// Swallows whatever the client still sends and returns once it disconnects, so the thread is held
// until then.
void stall(int fd) {
  char b;
  while (::recv(fd, &b, 1, 0) > 0) {
  }
}

void serve(int fd) {
  Bytes greeting{1, 0};
  if (!send_all(fd, greeting)) return;
  std::uint8_t salt[32];
  // The client's nonce fills the front of the salt and the server's random one follows; only the
  // server's half is sent back, as the client knows its own.
  if (!read_exact(fd, salt, nonce_size)) return;
  RAND_bytes(salt + nonce_size, static_cast<int>(nonce_size));
  Bytes challenge(salt + nonce_size, salt + 32);
  append_varint(challenge, options.settings.memory_cost);
  append_varint(challenge, options.settings.time_cost);
  append_varint(challenge, options.settings.parallelism);
  if (!send_all(fd, challenge)) return;
  std::uint8_t proof[key_size];
  if (!read_exact(fd, proof, key_size)) return;
  auto expected = argon2id_key(
      std::span(reinterpret_cast<const std::uint8_t*>(options.password.data()), options.password.size()), salt,
      options.settings);
  // A failed key derivation is refused like a wrong password, and is tested first because
  // `expected` would otherwise be dereferenced empty. CRYPTO_memcmp takes the same time wherever
  // the bytes differ.
  if (!expected || CRYPTO_memcmp(expected->view().data(), proof, key_size) != 0) {
    Bytes out;
    append_refusal(out, "invalid password");
    send_all(fd, out);
    return;
  }
  // Counted before the acceptance byte is sent, so a client that has seen it finds itself in the
  // count.
  handshakes.fetch_add(1);
  send_all(fd, Bytes{0});

  auto path = read_text(fd);
  std::uint8_t flag_bytes[4];
  if (!path || !read_exact(fd, flag_bytes, 4)) return;
  // Big-endian: 00 00 00 06 becomes 6, SQLite's read-write plus create.
  const std::uint32_t flags = (std::uint32_t{flag_bytes[0]} << 24) | (std::uint32_t{flag_bytes[1]} << 16) |
                              (std::uint32_t{flag_bytes[2]} << 8) | flag_bytes[3];
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(path->c_str(), &db, static_cast<int>(flags), nullptr) != SQLITE_OK) {
    Bytes out;
    // SQLite usually hands out a handle even when opening fails; its message must be copied before
    // the handle is closed. Closing a null handle does nothing.
    append_refusal(out, db ? sqlite3_errmsg(db) : "out of memory");
    sqlite3_close(db);
    send_all(fd, out);
    return;
  }
  sqlite3_create_function(db, "korvanta_handshakes", 0, SQLITE_UTF8, nullptr, sql_handshakes, nullptr, nullptr);
  // The flags travel inside the user-data pointer itself, so there is nothing to allocate or free;
  // sql_open_flags casts them back.
  sqlite3_create_function(db, "korvanta_open_flags", 0, SQLITE_UTF8, reinterpret_cast<void*>(std::intptr_t{flags}),
                          sql_open_flags, nullptr, nullptr);
  send_all(fd, Bytes{0});

  for (;;) {
    std::uint8_t tag;
    if (!read_exact(fd, &tag, 1) || tag == 1) break;
    Bytes reply;
    if (tag == 2 || tag == 3) {
      auto sql = read_text(fd);
      if (!sql) break;
      // Checked before execution, so a stalled statement never runs.
      if (sql->find("/*stall*/") != std::string::npos) {
        stall(fd);
        break;
      }
      if (tag == 2) {
        reply = status_of(db, sqlite3_exec(db, sql->c_str(), nullptr, nullptr, nullptr));
      } else {
        reply = run_query(db, *sql);
        if (sql->find("/*cut*/") != std::string::npos) {
          // The query has already run in full; a 41-byte reply is cut to 20 bytes. _Exit then ends
          // every connection without running destructors or exit handlers.
          reply.resize(reply.size() / 2);
          send_all(fd, reply);
          std::_Exit(0);
        }
      }
    } else if (tag == 4) {
      auto n = read_varint(fd);
      if (!n) break;
      std::vector<std::string> statements;
      bool ok = true;
      // All texts are read before BEGIN, so a list that breaks off midway executes nothing.
      for (std::uint64_t i = 0; ok && i < *n; ++i) {
        auto s = read_text(fd);
        if (s) statements.push_back(std::move(*s));
        else ok = false;
      }
      if (!ok) break;
      reply = run_transaction(db, statements);
    } else {
      break;
    }
    if (!send_all(fd, reply)) break;
  }
  sqlite3_close(db);
}

}  // namespace

int main(int argc, char** argv) {
  // Arguments are taken in pairs: an unknown name is skipped with its value, and a last name
  // without a value is ignored.
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string k = argv[i], v = argv[i + 1];
    if (k == "--port") options.port = std::atoi(v.c_str());
    else if (k == "--password") options.password = v;
    else if (k == "--memory") options.settings.memory_cost = static_cast<std::uint32_t>(std::stoul(v));
    else if (k == "--time") options.settings.time_cost = static_cast<std::uint32_t>(std::stoul(v));
    else if (k == "--lanes") options.settings.parallelism = static_cast<std::uint32_t>(std::stoul(v));
  }
  int listener = ::socket(AF_INET, SOCK_STREAM, 0);
  int one = 1;
  ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(static_cast<std::uint16_t>(options.port));
  if (::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(listener, 16) != 0) {
    std::perror("korvanta-test-server");
    return 1;
  }
  // With port 0 the kernel picks a free one, so the real number is read back from the socket.
  socklen_t len = sizeof addr;
  ::getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len);
  std::printf("port %d\n", ntohs(addr.sin_port));
  // Stdout is fully buffered when piped, so without the flush a waiting parent would not see the
  // port.
  std::fflush(stdout);
  for (;;) {
    int fd = ::accept(listener, nullptr, nullptr);
    if (fd < 0) continue;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    // The thread gets its own copy of the descriptor and closes it however serve returns.
    std::thread([fd] {
      serve(fd);
      ::close(fd);
    }).detach();
  }
}
