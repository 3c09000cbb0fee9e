#include <batch_insert/export.hpp>
#include <batch_insert/insert_template.hpp>
#include <runtime/ids.hpp>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

namespace velmorine::batch_insert {
namespace {

BatchInsertError io_error(int err) { return {BatchInsertError::Kind::Io, std::strerror(err)}; }

// Owns the temporary file until it is renamed over the target.
class TempFile {
 public:
  ~TempFile() {
    if (fd_ >= 0) ::close(fd_);
    if (!path_.empty()) ::unlink(path_.c_str());
  }
  Result<void, BatchInsertError> open_beside(const std::string& target) {
    std::filesystem::path p(target);
    auto name = "." + p.filename().string() + "." + runtime::uuid_v4().substr(0, 8) + ".tmp";
    path_ = (p.parent_path() / name).string();
    fd_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd_ < 0) {
      int err = errno;
      path_.clear();
      return fail(io_error(err));
    }
    return {};
  }
  Result<void, BatchInsertError> write(const std::string& data) {
    std::size_t done = 0;
    while (done < data.size()) {
      ssize_t n = ::write(fd_, data.data() + done, data.size() - done);
      if (n < 0) {
        if (errno == EINTR) continue;
        return fail(io_error(errno));
      }
      done += static_cast<std::size_t>(n);
    }
    return {};
  }
  Result<void, BatchInsertError> commit(const std::string& target) {
    if (::close(fd_) != 0) {
      fd_ = -1;
      return fail(io_error(errno));
    }
    fd_ = -1;
    if (::rename(path_.c_str(), target.c_str()) != 0) return fail(io_error(errno));
    path_.clear();
    return {};
  }

 private:
  std::string path_;
  int fd_ = -1;
};

}  // namespace

Result<void, BatchInsertError> export_batch_insert(const std::string& path, BatchInsertOptions options,
                                                   LiteralStyle style, DefaultRowForm defaults) {
  std::uint64_t count = options.count;
  auto t = split_insert_columns(std::move(options.entry), std::move(options.columns), style, defaults);
  if (auto ok = check_template(t, count, true); !ok) return ok;

  TempFile file;
  if (auto ok = file.open_beside(path); !ok) return ok;
  std::string buffer = insert_header(t);
  buffer.reserve(kExportBufferBytes * 2);
  for (std::uint64_t r = count; r != 0;) {
    --r;
    append_row(buffer, t);
    buffer += r == 0 ? std::string_view(";") : row_separator(t);
    if (buffer.size() >= kExportBufferBytes) {
      if (auto ok = file.write(buffer); !ok) return ok;
      buffer.clear();
    }
  }
  if (auto ok = file.write(buffer); !ok) return ok;
  return file.commit(path);
}

}  // namespace velmorine::batch_insert
