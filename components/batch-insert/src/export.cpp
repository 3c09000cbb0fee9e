#include <batch_insert/export.hpp>
#include <batch_insert/insert_template.hpp>
#include <runtime/files.hpp>

namespace velmorine::batch_insert {
namespace {

// The export is the user's data: written private to the user (or tighter,
// as the file it replaces is), and renamed over the target only once whole
// on disk.
BatchInsertError io_error(const runtime::FileError& e) { return {BatchInsertError::Kind::Io, e.text()}; }

}  // namespace

Result<void, BatchInsertError> export_batch_insert(const std::string& path, BatchInsertOptions options,
                                                   LiteralStyle style, DefaultRowForm defaults) {
  std::uint64_t count = options.count;
  auto t = split_insert_columns(std::move(options.entry), std::move(options.columns), style, defaults);
  if (auto ok = check_template(t); !ok) return ok;

  auto file = runtime::AtomicFile::create(path, 0600);
  if (!file) return fail(io_error(file.error()));
  std::string buffer = insert_header(t);
  buffer.reserve(kExportBufferBytes * 2);
  for (std::uint64_t r = count; r != 0;) {
    --r;
    append_row(buffer, t);
    buffer += r == 0 ? std::string_view(";") : row_separator(t);
    if (buffer.size() >= kExportBufferBytes) {
      if (auto ok = file->write(buffer); !ok) return fail(io_error(ok.error()));
      buffer.clear();
    }
  }
  if (auto ok = file->write(buffer); !ok) return fail(io_error(ok.error()));
  if (auto ok = file->commit(); !ok) return fail(io_error(ok.error()));
  return {};
}

}  // namespace velmorine::batch_insert
