/*
 * Blocks the calling test's thread until a resolution finishes on one shared runtime, turning a
 * failed task into an exception while an unresolved secret comes back as an error value the test
 * can inspect.
 */
#include "resolve_helpers.hpp"

#include <stdexcept>

namespace velmorine::secret_resolve::testing {

runtime::Runtime& test_runtime() {
  // Built on first use and kept until exit, so the pool pointer in each test context stays valid
  // between tests.
  static runtime::Runtime rt(2, 4);
  return rt;
}

namespace {
template <class T>
T unwrap(runtime::TaskResult<T> r) {
  if (!r) throw std::runtime_error(r.error().message());
  return std::move(*r);
}
}  // namespace

Result<std::string, SecretResolveError> resolve(const std::string& text, std::chrono::milliseconds limit) {
  return unwrap(runtime::block_on(test_runtime().executor(), resolve_secret_reference(text, test_context(limit))));
}

Result<connection_config::ConnectionConfig, SecretResolveError> resolve_config(
    const connection_config::ConnectionConfig& config) {
  return unwrap(runtime::block_on(test_runtime().executor(), resolve_connection_config(config, test_context())));
}

}  // namespace velmorine::secret_resolve::testing
