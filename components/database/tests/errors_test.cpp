/*
 * Pins the texts that errors show and the cause they carry beside them, from DatabaseError through
 * CommandError::from. Texts are compared whole, so a changed word or an added prefix fails here.
 * The cause travels separately and takes no part in equality.
 */
#include <database/engine_registry.hpp>
#include <database/errors.hpp>

#include <gtest/gtest.h>

using namespace velmorine::database;
using velmorine::connection_config::ConnectionKind;

TEST(Errors, DisplayTexts) {
  struct Case {
    CommandError error;
    const char* text;
  };
  // DatabaseError::io puts "IO error: " in front and CommandError::from adds nothing, so an engine
  // text that already starts that way keeps a single prefix. CommandError::io shows its text bare,
  // while secret_resolve adds a prefix of its own.
  const Case cases[] = {
      {CommandError::not_connected(), "Database not connected"},
      {CommandError::cancelled(), "Database connection has been cancelled"},
      {CommandError::io("No such file or directory (os error 2)"), "No such file or directory (os error 2)"},
      {CommandError::message_text("encoder failed"), "encoder failed"},
      {CommandError::secret_resolve("Environment variable 'X' not found"),
       "Secret resolve error: Environment variable 'X' not found"},
      // A database error reaches the page without any prefix of the command layer.
      {CommandError::from(DatabaseError::engine("no such table: t")), "no such table: t"},
      {CommandError::from(DatabaseError::engine("IO error: connection refused")), "IO error: connection refused"},
      {CommandError::from(DatabaseError::io("Received no result of type 'String'")),
       "IO error: Received no result of type 'String'"},
      {CommandError::from(DatabaseError::blocking_task("task panicked")), "Run blocking task error: task panicked"},
      {CommandError::from(DatabaseError::engine("Response: x")), "Response: x"},
      {CommandError::from(DatabaseError::engine("R2 SQL is read-only.")), "R2 SQL is read-only."},
      {CommandError::from(DatabaseError::invalid_database_type()),
       "Invalid database type, NOTE: this error should not occur"},
      {CommandError::from(engine_not_available(ConnectionKind::ChDB)), "chDB is not supported on the current platform."},
  };
  for (const auto& c : cases) EXPECT_EQ(c.error.message(), c.text);
}

TEST(Errors, EveryOtherKindNamesItselfAsNotYetAvailable) {
  // Counting starts at 1, so the kind numbered 0 is not checked here. The cast relies on the kinds
  // being numbered without gaps up to the count.
  for (std::size_t i = 1; i < velmorine::connection_config::connection_kind_count; ++i) {
    const auto kind = static_cast<ConnectionKind>(i);
    if (kind == ConnectionKind::ChDB) continue;
    const auto text = engine_not_available(kind).message();
    // rfind with position 0 can match only at the start, and the added space keeps a name from
    // passing as the beginning of a longer one.
    EXPECT_EQ(text.rfind(std::string(velmorine::connection_config::display_name(kind)) + " ", 0), 0u) << text;
    EXPECT_NE(text.find("not available yet"), std::string::npos) << text;
  }
}

TEST(Errors, AnEngineFailureKeepsItsCauseBesideTheText) {
  using velmorine::runtime::FailureCause;
  const auto login = DatabaseError::engine("password authentication failed", FailureCause::Login);
  const auto command = CommandError::from(login);
  EXPECT_EQ(command.cause(), FailureCause::Login);
  EXPECT_EQ(command.message(), "password authentication failed");
  // The page sees only the text, and failures that read the same are equal.
  EXPECT_EQ(login, DatabaseError::engine("password authentication failed"));
  // An error built without a cause reads as Unclassified.
  EXPECT_EQ(CommandError::not_connected().cause(), FailureCause::Unclassified);
  EXPECT_EQ(CommandError::from(DatabaseError::io("connection timed out", FailureCause::Timeout)).cause(),
            FailureCause::Timeout);
}
