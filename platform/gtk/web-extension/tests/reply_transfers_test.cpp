// Large replies into a page, run in WebKit's script engine alone: announced
// or not, their file before or after the page's buffer, withdrawn, cut short
// or never coming. The page's bridge here records what it is handed.
#include "reply_transfers.hpp"
#include "script_context.hpp"

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using namespace velmorine::web_extension;

// What the page's buffer function does when asked for a buffer.
constexpr const char* kMadeByThePage = "(size) => { asked.push(size); return new ArrayBuffer(size); }";
constexpr const char* kNeverComes = "(size) => { asked.push(size); return new Promise(() => {}); }";
constexpr const char* kWrongSize = "(size) => { asked.push(size); return new ArrayBuffer(size + 1); }";

class Page {
 public:
  explicit Page(const char* buffers = kMadeByThePage) {
    run("var asked = [], seen = [];"
        "var digest = (b) => { const u = new Uint8Array(b); let h = 0; for (const x of u) h = (h * 31 + x) >>> 0; "
        "  return u.length + '/' + h; };"
        "globalThis.__VELMORINE_IPC__ = { __handoff: (token, buffer, failure) => "
        "  seen.push(token + ' ' + (buffer ? digest(buffer) : 'failed: ' + failure)) };");
    run(std::string("globalThis.__VELMORINE_REPLY_BUFFER__ = ") + buffers + ";");
  }
  std::string run(const std::string& script) { return js_.run(script); }

  // Runs the main loop (the copy's turns, timers) until nothing is left to
  // do, or for `ms` when given.
  void settle(int ms = 0) {
    gint64 until = g_get_monotonic_time() + ms * 1000;
    do {
      while (g_main_context_iteration(nullptr, FALSE)) run("0");  // and the promise jobs they queued
      if (ms > 0) g_usleep(10000);
    } while (g_get_monotonic_time() < until);
  }

  std::string seen() { return run("seen.join(' | ')"); }
  std::string asked() { return run("asked.join(',')"); }
  std::string digest_of(const std::vector<std::uint8_t>& bytes) {
    std::uint32_t h = 0;
    for (auto b : bytes) h = h * 31 + b;
    return std::to_string(bytes.size()) + "/" + std::to_string(h);
  }
  JSCContext* js() { return js_.js(); }

 private:
  velmorine::platform_gtk::testing::ScriptContext js_;
};

std::vector<std::uint8_t> bytes_of(std::size_t size, std::uint8_t seed) {
  std::vector<std::uint8_t> out(size);
  for (std::size_t i = 0; i < size; i++) out[i] = static_cast<std::uint8_t>(i * 7 + seed + (i >> 12));
  return out;
}

// A sealed memory file holding the bytes, as the shell sends it.
int file_of(const std::vector<std::uint8_t>& bytes) {
  int fd = memfd_create("reply", MFD_CLOEXEC | MFD_ALLOW_SEALING);
  EXPECT_GE(fd, 0);
  EXPECT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  EXPECT_EQ(fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL), 0);
  return fd;
}

const std::string kFailed = "failed: The reply could not be read into the page";

TEST(ReplyTransfers, AnAnnouncedReplyHasItsBufferMadeBeforeItsFileComes) {
  Page page;
  auto bytes = bytes_of(2'500'000, 3);  // three steps of the copy, the last one short
  reply_announced(page.js(), "1", bytes.size());
  page.settle();
  EXPECT_EQ(page.asked(), "2500000");
  EXPECT_EQ(page.seen(), "");
  reply_arrived(page.js(), "1", file_of(bytes), bytes.size());
  page.settle();
  EXPECT_EQ(page.seen(), "1 " + page.digest_of(bytes));
  EXPECT_EQ(page.asked(), "2500000");  // asked once
  EXPECT_EQ(replies_waiting(), 0u);
}

TEST(ReplyTransfers, EachReplyReachesItsOwnToken) {
  struct Case {
    const char* name;
    const char* buffers;
    bool announce;
    std::size_t announced_size;  // 0: the file's
  };
  const Case cases[] = {
      {"not announced", kMadeByThePage, false, 0},
      {"the page's buffer of the wrong size: one made for it", kWrongSize, true, 0},
      {"announced with another size: the file's holds", kMadeByThePage, true, 17},
      {"an empty reply", kMadeByThePage, true, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Page page(c.buffers);
    auto bytes = bytes_of(std::string(c.name) == "an empty reply" ? 0 : 300'000, 9);
    if (c.announce) reply_announced(page.js(), "7", c.announced_size != 0 ? c.announced_size : bytes.size());
    page.settle();
    reply_arrived(page.js(), "7", file_of(bytes), bytes.size());
    page.settle();
    EXPECT_EQ(page.seen(), "7 " + page.digest_of(bytes));
    EXPECT_EQ(replies_waiting(), 0u);
  }
}

TEST(ReplyTransfers, RepliesAnnouncedTogetherArriveInAnyOrder) {
  Page page;
  auto a = bytes_of(1'200'000, 1), b = bytes_of(40'000, 2);
  reply_announced(page.js(), "a", a.size());
  reply_announced(page.js(), "b", b.size());
  page.settle();
  reply_arrived(page.js(), "b", file_of(b), b.size());
  reply_arrived(page.js(), "a", file_of(a), a.size());
  page.settle();
  std::string seen = page.seen();
  EXPECT_NE(seen.find("a " + page.digest_of(a)), std::string::npos) << seen;
  EXPECT_NE(seen.find("b " + page.digest_of(b)), std::string::npos) << seen;
  EXPECT_EQ(replies_waiting(), 0u);
}

TEST(ReplyTransfers, AFileShorterThanItsReplyFailsTheReply) {
  Page page;
  auto bytes = bytes_of(5000, 4);
  reply_announced(page.js(), "3", 6000);
  reply_arrived(page.js(), "3", file_of(bytes), 6000);
  page.settle();
  EXPECT_EQ(page.seen(), "3 " + kFailed);
  reply_arrived(page.js(), "4", -1, 10);  // no file in the message
  page.settle();
  EXPECT_EQ(page.seen(), "3 " + kFailed + " | 4 " + kFailed);
  EXPECT_EQ(replies_waiting(), 0u);
}

TEST(ReplyTransfers, AWithdrawnReplyLetsGoOfItsBuffer) {
  Page page;
  reply_announced(page.js(), "5", 1000);
  page.settle();
  EXPECT_EQ(replies_waiting(), 1u);
  reply_withdrawn("5");
  reply_withdrawn("no such reply");
  page.settle();
  EXPECT_EQ(replies_waiting(), 0u);
  EXPECT_EQ(page.seen(), "");
}

TEST(ReplyTransfers, AReplyWhoseOtherHalfNeverComesIsDropped) {
  wait_for_replies_at_most(1);
  {
    // Announced, its file never sent: dropped without a word.
    Page page;
    reply_announced(page.js(), "8", 1000);
    page.settle(2200);  // a timer of whole seconds may come up to a second late
    EXPECT_EQ(replies_waiting(), 0u);
    EXPECT_EQ(page.seen(), "");
  }
  {
    // Its file came but the page's buffer never does: the caller hears of it.
    // An announcement arriving late for it asks no second buffer.
    Page page(kNeverComes);
    auto bytes = bytes_of(1000, 5);
    reply_arrived(page.js(), "9", file_of(bytes), bytes.size());
    reply_announced(page.js(), "9", bytes.size());
    page.settle(2200);  // a timer of whole seconds may come up to a second late
    EXPECT_EQ(page.asked(), "1000");
    EXPECT_EQ(page.seen(), "9 " + kFailed);
    EXPECT_EQ(replies_waiting(), 0u);
  }
  wait_for_replies_at_most(60);
}

}  // namespace
