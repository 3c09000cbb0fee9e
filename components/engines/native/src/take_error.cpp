/*
 * Passes text to the driver as a borrowed pointer and length, turns a filled error slot into a
 * DriverError, and closes a connection's handle when it is destroyed.
 */
#include <engines/native/connection.hpp>

namespace velmorine::engines::native {

QvText driver_text(std::string_view text) {
  return QvText{reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

Result<void, DriverError> take_driver_error(const dylib::DriverLibrary& library, const QvErrorSlot& slot) {
  if (slot.ptr == nullptr) return {};
  // Copied first, because qv_free_error releases the bytes.
  std::string text(reinterpret_cast<const char*>(slot.ptr), static_cast<std::size_t>(slot.len));
  auto free_error = library.symbol<QvFreeError>("qv_free_error");
  if (!free_error) return fail(std::move(free_error.error()));
  (*free_error)(slot);
  return fail(DriverError::message_text(std::move(text)));
}

NativeConnection::~NativeConnection() {
  if (broken_) return;
  if (auto close = library_->symbol<QvClose>("qv_close")) (*close)(handle_);
}

}  // namespace velmorine::engines::native
