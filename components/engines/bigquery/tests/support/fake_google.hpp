// The stand-ins of Google's side for the tests: an RSA key made at test
// time (never committed), service-account key files naming a loopback token
// endpoint, and that endpoint's replies, which verify the assertion's RS256
// signature against the key's public half before they hand out a token.
#pragma once

#include <engines/bigquery/client.hpp>
#include <test_support/run_task.hpp>
#include <test_support/scripted_http.hpp>

#include <cstdlib>
#include <string>

namespace velmorine::engines::bigquery::testing {

using test_support::run_task;

// The private key of this test run, in PEM form; a second, unrelated one
// for a key the endpoint must refuse.
const std::string& test_private_key_pem();
const std::string& other_private_key_pem();

// A service-account key file whose "token_uri" is `base` + "/token".
std::string service_account_key(const std::string& base, const std::string& project = "proj",
                                 const std::string& pem = test_private_key_pem());
std::string authorized_user_key(const std::string& base);

// The token endpoint's reply: verifies the JWT bearer assertion (signature,
// algorithm, scope, audience, issuer and times) or the refresh-token grant,
// and answers {"access_token": token, "expires_in": expires_in}; a 400
// "invalid_grant" otherwise.
test_support::ScriptedReply token_reply(std::string token = "tok-1", int expires_in = 3600);

// The checks of one recorded token request, "" when it passes.
std::string check_token_request(const test_support::SeenRequest& request);

}  // namespace velmorine::engines::bigquery::testing
