// The commands that change data on a Redis server, for a read-only
// connection whose server will not say (COMMAND disabled by ACL or renamed
// away). The names are those Redis 7 flags "write" or "may_replicate", and
// its script and function runners (administration commands are
// not writes there either); a name this table lacks is treated as
// reading, as it would be under a server's own table that lacks it.
#include "redis_backend.hpp"

#include <string_view>

namespace velmorine::kvdb {

namespace {

constexpr std::string_view known_writes[] = {
    "append", "bitfield", "bitop", "blmove", "blmpop", "blpop", "brpop", "brpoplpush", "bzmpop", "bzpopmax",
    "bzpopmin", "copy", "decr", "decrby", "del", "eval", "evalsha", "expire", "expireat", "fcall", "flushall",
    "flushdb", "geoadd", "georadius", "georadiusbymember", "geosearchstore", "getdel", "getex", "getset", "hdel",
    "hexpire", "hexpireat", "hgetdel", "hgetex", "hincrby", "hincrbyfloat", "hmset", "hpersist", "hpexpire",
    "hpexpireat", "hset", "hsetex", "hsetnx", "incr", "incrby", "incrbyfloat", "linsert", "lmove", "lmpop", "lpop",
    "lpush", "lpushx", "lrem", "lset", "ltrim", "migrate", "move", "mset", "msetnx", "persist", "pexpire",
    "pexpireat", "pfadd", "pfcount", "pfdebug", "pfmerge", "psetex", "publish", "rename", "renamenx", "restore",
    "restore-asking", "rpop", "rpoplpush", "rpush", "rpushx", "sadd", "sdiffstore", "set", "setbit", "setex",
    "setnx", "setrange", "sinterstore", "smove", "sort", "spop", "spublish", "srem", "sunionstore", "swapdb",
    "unlink", "xack", "xadd", "xautoclaim", "xclaim", "xdel", "xreadgroup", "xsetid", "xtrim", "zadd",
    "zdiffstore", "zincrby", "zinterstore", "zmpop", "zpopmax", "zpopmin", "zrangestore", "zrem", "zremrangebylex",
    "zremrangebyrank", "zremrangebyscore", "zunionstore", "xgroup|create", "xgroup|createconsumer",
    "xgroup|delconsumer", "xgroup|destroy", "xgroup|setid", "function|delete", "function|flush", "function|load",
    "function|restore", "script|flush", "script|load"};

}  // namespace

std::set<std::string> known_write_commands() {
  std::set<std::string> out;
  for (auto name : known_writes) out.emplace(name);
  return out;
}

}  // namespace velmorine::kvdb
