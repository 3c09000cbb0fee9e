// JSON fragments shared by the family tables.
#pragma once

#define NULL_MATERIAL R"({"cert":null,"key":null,"ca":null})"
#define PG_TLS R"({"mode":"Disabled","config":{}})"
// The _W forms are the text expected from the writer. Keys the input leaves out appear there as
// null, so "config":{} comes back with cert, key and ca all null.
#define PG_TLS_W R"({"mode":"Disabled","config":)" NULL_MATERIAL "}"
#define MY_TLS R"({"mode":"Required","config":{}})"
#define MY_TLS_W R"({"mode":"Required","config":)" NULL_MATERIAL "}"
// Also the tls expected back when a MySQL configuration gives none.
#define MY_TLS_DEFAULT_W R"({"mode":"Disabled","config":)" NULL_MATERIAL "}"
#define REDIS_TLS R"({"enabled":false,"insecure":false,"config":{}})"
#define REDIS_TLS_W R"({"enabled":false,"insecure":false,"config":)" NULL_MATERIAL "}"
#define AGENT_AUTH R"({"type":"agent","options":{}})"
#define AGENT_AUTH_W R"({"type":"agent","options":{"agent_endpoint":null}})"
#define SSH_SETTINGS R"({"host":"h","user":"u","auth":)" AGENT_AUTH "}"
#define SSH_SETTINGS_W R"({"host":"h","port":null,"user":"u","auth":)" AGENT_AUTH_W "}"
#define AGENT_PROXY R"({"type":"ssh","options":)" SSH_SETTINGS "}"
#define AGENT_PROXY_W R"({"type":"ssh","options":)" SSH_SETTINGS_W "}"

// A PostgreSQL options object with every required key, and the tail that the
// writer adds after "database".
#define PG_REQUIRED R"("user":"u","password":"p","database":"d","tls":)" PG_TLS
// Ends after a comma with the object still open, so the user of this macro must add the remaining
// keys and the closing brace.
#define PG_W_HEAD R"({"host":null,"port":null,"user":"u","password":"p","database":"d",)"
#define PG_W(proxy) PG_W_HEAD R"("readonly":false,"initial":null,"tls":)" PG_TLS_W R"(,"proxy":)" proxy "}"

// Compared as part of a whole message, so order and punctuation count.
#define POSTGRES_MODES "one of `Disabled`, `Allow`, `Preferred`, `Required`, `VerifyCa`, `VerifyFull`"
#define MYSQL_MODES "one of `Required`, `RequiredVerify`, `Disabled`"
