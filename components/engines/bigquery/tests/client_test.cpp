// Building the client: the key's forms and refusals, the project choice, and
// the token flows against the verifying token endpoint.
#include "support/fake_google.hpp"

#include <engines/bigquery/query.hpp>

#include <gtest/gtest.h>

namespace velmorine::engines::bigquery {
namespace {

using test_support::ScriptedHttpServer;
using test_support::ScriptedReply;
using testing::run_task;

// Builds a client whose API calls go to the scripted server, waiting until the build has finished.
// The token address comes from the key itself, so tests pass server.base() there as well.
Result<BigQueryClient, BigQueryError> build(const ScriptedHttpServer& server, std::string key,
                                            std::optional<std::string> project = std::nullopt,
                                            std::optional<std::string> dataset = std::nullopt) {
  return run_task(new_bigquery_client(std::move(key), std::move(project), std::move(dataset), server.base()));
}

// Each of these keys must be refused from its content alone. The server has no replies scripted,
// and the last check confirms that nothing was sent to it.
TEST(BigQueryClient, KeyRefusals) {
  ScriptedHttpServer server({});
  const std::string key = testing::service_account_key(server.base());
  struct Case {
    std::string key;
    std::string message;  // the start of the text
  };
  // The first case is a valid key followed by a second object, which is refused as trailing
  // characters. The last one stops at "jwt error: ", leaving the detail after it open.
  const std::vector<Case> cases = {
      {key + R"({"a":1})", "Auth error: json error: trailing characters"},
      {"", "Auth error: json error: EOF while parsing a value"},
      {R"({"type":"external_account"})", "Auth error: unsupported account external_account"},
      {R"({"type":""})", "Auth error: unsupported account "},
      {R"({"type":"service_account","client_email":"a"})", "Auth error: Private Key is required"},
      {R"({"type":"authorized_user","client_id":"c"})", "Auth error: refresh token is required for user account credentials"},
      {R"({"type":"service_account","private_key":"not a key","token_uri":"http://127.0.0.1:1/token"})",
       "Auth error: jwt error: "},
  };
  for (const auto& c : cases) {
    auto client = build(server, c.key);
    // Has to be an ASSERT: the lines below read client.error(), which needs a failed result.
    ASSERT_FALSE(client) << c.message;
    EXPECT_EQ(client.error().kind, BigQueryError::Kind::Auth);
    EXPECT_TRUE(client.error().message().starts_with(c.message)) << client.error().message();
  }
  EXPECT_TRUE(server.requests().empty());
}

// Replies are used in script order. Building the client already fetches the token, so the first
// reply is the token and the other two serve the listings.
TEST(BigQueryClient, ServiceAccountTokenIsSignedAndCached) {
  ScriptedHttpServer server({testing::token_reply("tok-1"),
                             {.body = R"({"kind":"bigquery#datasetList","etag":"e"})"},
                             {.body = R"({"kind":"bigquery#datasetList","etag":"e"})"}});
  // The added line break shows that white space after the key is accepted, unlike the second
  // object in KeyRefusals.
  auto client = build(server, testing::service_account_key(server.base()) + "\n");
  ASSERT_TRUE(client) << client.error().message();
  EXPECT_EQ(*client->project_id, "proj");
  // check_token_request returns a description of what is wrong, so an empty string means the
  // request was good.
  EXPECT_EQ(testing::check_token_request(server.requests()[0]), "");
  // The scripted replies have no "datasets" member, which list_datasets takes as a project without
  // any, so both calls succeed with no rows.
  for (int i = 0; i < 2; ++i)
    ASSERT_TRUE(run_task(bigquery_query(std::string(dataset_list_marker), *client)));
  auto seen = server.requests();
  ASSERT_EQ(seen.size(), 3u);  // one token for both calls
  EXPECT_EQ(seen[1].header("Authorization"), "Bearer tok-1");
  EXPECT_EQ(seen[2].header("Authorization"), "Bearer tok-1");
}

// With a lifetime of 30 the first token is already too close to its end when the statement runs.
// The expected order is therefore token, second token, listing.
TEST(BigQueryClient, ATokenAboutToExpireIsRenewed) {
  ScriptedHttpServer server({testing::token_reply("tok-1", 30), testing::token_reply("tok-2"),
                             {.body = R"({"kind":"k","etag":"e"})"}});
  auto client = build(server, testing::service_account_key(server.base()));
  ASSERT_TRUE(client) << client.error().message();
  // Runs on a copy of the client, which must be able to renew the token just as the original
  // would.
  BigQueryClient copy = *client;
  ASSERT_TRUE(run_task(bigquery_query(std::string(dataset_list_marker), copy)));
  auto seen = server.requests();
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(testing::check_token_request(seen[1]), "");
  EXPECT_EQ(seen[2].header("Authorization"), "Bearer tok-2");
}

// The key is signed with a different private key. The script holds an ordinary token reply, so the
// refusal comes from the endpoint's signature check and not from the script.
TEST(BigQueryClient, AKeyTheEndpointDoesNotKnowIsRefused) {
  ScriptedHttpServer server({testing::token_reply()});
  auto client = build(server, testing::service_account_key(server.base(), "proj", testing::other_private_key_pem()));
  ASSERT_FALSE(client);
  EXPECT_EQ(client.error().message(), "Auth error: token request refused: invalid_grant: Invalid JWT Signature.");
}

// A user key is exchanged through its refresh token instead of a signed assertion. The project is
// given as an option here, and building the client costs exactly one request.
TEST(BigQueryClient, RefreshTokenGrant) {
  ScriptedHttpServer server({testing::token_reply("user-tok")});
  auto client = build(server, testing::authorized_user_key(server.base()), "p");
  ASSERT_TRUE(client) << client.error().message();
  auto seen = server.requests();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(testing::check_token_request(seen[0]), "");
  EXPECT_NE(seen[0].body.find("grant_type=refresh_token"), std::string::npos);
}

// The option wins over the key's project whenever it is set, even when empty: "" with "beta" gives
// "". Only an unset option falls back to the key, and with neither the build fails.
TEST(BigQueryClient, ProjectChoice) {
  struct Case {
    std::optional<std::string> option;
    std::string key_project;  // "" for a key without one
    std::optional<std::string> chosen;
  };
  const std::vector<Case> cases = {
      {"alpha", "beta", "alpha"}, {std::nullopt, "beta", "beta"}, {"", "beta", ""}, {std::nullopt, "", std::nullopt}};
  for (const auto& c : cases) {
    ScriptedHttpServer server({testing::token_reply()});
    std::string key = testing::service_account_key(server.base(), c.key_project);
    // Cuts the whole member out, as an empty project_id is not the same as a missing one. The 16
    // is the length of "project_id":"", with its quotes, colon and comma.
    if (c.key_project.empty()) key.replace(key.find(R"("project_id":"",)"), 16, "");
    // Passes an empty dataset, which must stay set to "" and not turn into an unset one.
    auto client = build(server, key, c.option, std::string());
    if (!c.chosen) {
      ASSERT_FALSE(client);
      EXPECT_EQ(client.error().message(),
                "Missing 'project_id': Please provide a 'Project ID' in the connection options, or ensure your JSON "
                "Key file contains a 'project_id' field");
      continue;
    }
    ASSERT_TRUE(client) << client.error().message();
    EXPECT_EQ(*client->project_id, *c.chosen);
    EXPECT_EQ(*client->dataset, std::optional<std::string>(""));
  }
}

}  // namespace
}  // namespace velmorine::engines::bigquery
