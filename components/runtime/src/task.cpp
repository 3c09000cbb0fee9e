/*
 * Sorts a stored exception into cancelled or failed by rethrowing it. The system_error handler
 * must precede that of its base std::exception, or a cancelled operation would count as failed.
 */
#include <runtime/task.hpp>

namespace velmorine::runtime::detail {

TaskError task_error_from(std::exception_ptr e) {
  try {
    std::rethrow_exception(e);
  } catch (const boost::system::system_error& se) {
    if (se.code() == asio::error::operation_aborted) return {TaskError::Kind::Cancelled, {}};
    return {TaskError::Kind::Failed, se.what()};
  } catch (const std::exception& ex) {
    return {TaskError::Kind::Failed, ex.what()};
  } catch (...) {
    return {TaskError::Kind::Failed, "unknown exception"};
  }
}

}  // namespace velmorine::runtime::detail
