/*
 * Runs SQL over a separate raw connection and returns the rows as text: columns joined by |, a
 * newline after each row, NULL spelled out, and an error message appended last.
 */
#include "store_fixture.hpp"

namespace store_test {

std::string StoreFixture::exec(const std::string& sql) {
  sqlite3* db = nullptr;
  sqlite3_open(path.c_str(), &db);
  std::string out;
  char* err = nullptr;
  sqlite3_exec(
      db, sql.c_str(),
      [](void* o, int n, char** v, char**) {
        auto& s = *static_cast<std::string*>(o);
        for (int i = 0; i < n; ++i) s += (i ? "|" : "") + std::string(v[i] ? v[i] : "NULL");
        s += '\n';
        return 0;
      },
      &out, &err);
  if (err) {
    out += std::string("error: ") + err;
    sqlite3_free(err);
  }
  sqlite3_close(db);
  return out;
}

}  // namespace store_test
