// Routine and trigger bodies against the MariaDB server: a script written as
// in the editor (no DELIMITER lines) is cut by statements_position, each
// piece goes to the server as one statement through the mariadb client (with
// a delimiter that no piece holds), and every piece must be accepted whole;
// the routines and triggers it made must then work.
#include <gtest/gtest.h>

#include <sql_text/commands.hpp>
#include <test_support/peers.hpp>

#include "support/oracle.hpp"

namespace st = velmorine::sql_text;
namespace ts = velmorine::test_support;
using namespace st::testing;

namespace {

constexpr std::string_view kMariadbScript = R"sql(DROP TABLE IF EXISTS sqltext_acct, sqltext_log;
DROP PROCEDURE IF EXISTS sqltext_fill;
DROP FUNCTION IF EXISTS sqltext_grade;
CREATE TABLE sqltext_acct (id INT PRIMARY KEY, amount INT, note VARCHAR(40));
CREATE TABLE sqltext_log (msg VARCHAR(80));
CREATE TRIGGER sqltext_check BEFORE INSERT ON sqltext_acct
FOR EACH ROW
BEGIN
  IF NEW.amount < 0 THEN
    SET NEW.amount = 0;
  ELSEIF NEW.amount > 100 THEN
    SET NEW.amount = 100;
  END IF;
  SET NEW.note = CASE WHEN NEW.note IS NULL THEN 'END' ELSE NEW.note END;
  INSERT INTO sqltext_log VALUES (CONCAT('insert;', NEW.id));
END;
CREATE DEFINER = CURRENT_USER PROCEDURE sqltext_fill(IN n INT)
BEGIN
  DECLARE i INT DEFAULT 0;
  fill: LOOP
    SET i = i + 1;
    IF i > n THEN
      LEAVE fill;
    END IF;
    INSERT INTO sqltext_acct (id, amount) VALUES (i, i * 60 - 100);
  END LOOP fill;
  WHILE i > 0 DO
    SET i = i - 1;
  END WHILE;
  REPEAT
    SET i = i + 1;
  UNTIL i >= 2 END REPEAT;
  CASE i
    WHEN 2 THEN INSERT INTO sqltext_log VALUES ('case;2');
    ELSE INSERT INTO sqltext_log VALUES ('case;other');
  END CASE;
END;
CREATE FUNCTION sqltext_grade(a INT) RETURNS VARCHAR(10) DETERMINISTIC
BEGIN
  RETURN CASE WHEN a >= 100 THEN IF(a > 100, 'over', 'full') ELSE 'part' END;
END;
BEGIN NOT ATOMIC
  DECLARE x INT DEFAULT 1;
  INSERT INTO sqltext_log VALUES (CONCAT('block ', x));
END;
CALL sqltext_fill(3);
SELECT GROUP_CONCAT(amount ORDER BY id), GROUP_CONCAT(note ORDER BY id), sqltext_grade(100) FROM sqltext_acct;
SELECT COUNT(*) FROM sqltext_log;
)sql";

}  // namespace

TEST(StatementsMariadb, RoutineAndTriggerBodiesReachTheServerWhole) {
  VELMORINE_PEER("VELMORINE_MARIADB_PORT");
  ts::TempDir dir;
  const auto pieces = splitter_statements(st::Dialect::MySQL, kMariadbScript);
  ASSERT_EQ(pieces.size(), 12u);
  const std::string client = "mariadb --skip-ssl -N -B -h " + *ts::env("VELMORINE_MARIADB_HOST") + " -P " +
                             *ts::env("VELMORINE_MARIADB_PORT") + " -u " + *ts::env("VELMORINE_MARIADB_USER") +
                             " -p" + *ts::env("VELMORINE_MARIADB_PASSWORD") + " " +
                             ts::env("VELMORINE_MARIADB_DATABASE").value_or("velmorine");
  std::string last;
  for (const auto& piece : pieces) {
    ASSERT_EQ(piece.find("@@@"), std::string::npos);
    const std::string file = (dir.path() / "piece.sql").string();
    write_file(file, "DELIMITER @@@\n" + piece + "\n@@@\n");
    const auto out = run_command(client + " < '" + file + "'");
    EXPECT_TRUE(out.ok) << piece << "\n" << out.out;
    last = out.out;
    if (piece.starts_with("SELECT GROUP_CONCAT")) { EXPECT_EQ(out.out, "0,20,80\tEND,END,END\tfull\n"); }
  }
  // three inserts, the CASE branch and the block
  EXPECT_EQ(last, "5\n");
}
