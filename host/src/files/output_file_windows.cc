#include <windows.h>

#include <system_error>

#include "files/output_file.h"

namespace vemtra {

namespace fs = std::filesystem;

namespace {

// Every handle lets others read, write and rename or delete the file, as a
// POSIX descriptor would: a ".part" is renamed while its writer may still
// hold it, and a reader never locks a save out.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

std::string system_text(DWORD code) {
  return std::system_category().message(static_cast<int>(code));
}

Error last_error() { return Error{system_text(GetLastError())}; }

FileError last_file_error() {
  const DWORD code = GetLastError();
  return FileError{code == ERROR_FILE_EXISTS || code == ERROR_ALREADY_EXISTS, system_text(code)};
}

}  // namespace

struct OutputFile::Handle {
  HANDLE file = INVALID_HANDLE_VALUE;
};

OutputFile::OutputFile() = default;
OutputFile::OutputFile(std::unique_ptr<Handle> handle) : handle_(std::move(handle)) {}
OutputFile::OutputFile(OutputFile&& other) noexcept = default;
OutputFile& OutputFile::operator=(OutputFile&& other) noexcept {
  if (this != &other) {
    (void)close();
    handle_ = std::move(other.handle_);
  }
  return *this;
}
OutputFile::~OutputFile() { (void)close(); }

bool OutputFile::is_open() const { return handle_ && handle_->file != INVALID_HANDLE_VALUE; }

Status OutputFile::write_all(std::span<const std::uint8_t> bytes) {
  if (!is_open()) return Error{system_text(ERROR_INVALID_HANDLE)};
  while (!bytes.empty()) {
    const DWORD chunk = bytes.size() > MAXDWORD ? MAXDWORD : static_cast<DWORD>(bytes.size());
    DWORD written = 0;
    if (!WriteFile(handle_->file, bytes.data(), chunk, &written, nullptr)) return last_error();
    bytes = bytes.subspan(written);
  }
  return {};
}

Status OutputFile::flush() {
  if (!is_open()) return Error{system_text(ERROR_INVALID_HANDLE)};
  if (!FlushFileBuffers(handle_->file)) return last_error();
  return {};
}

Status OutputFile::close() {
  if (!is_open()) return {};
  const HANDLE file = std::exchange(handle_->file, INVALID_HANDLE_VALUE);
  if (!CloseHandle(file)) return last_error();
  return {};
}

Expected<OutputFile, FileError> create_new_file(const fs::path& path) {
  const HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, kShareAll, nullptr, CREATE_NEW,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return last_file_error();
  return OutputFile(std::make_unique<OutputFile::Handle>(OutputFile::Handle{file}));
}

Result<OutputFile> open_existing_file(const fs::path& path) {
  // FILE_FLAG_OPEN_REPARSE_POINT opens a link itself, never what it points
  // to; a link is then refused as not being a plain file.
  const HANDLE file =
      CreateFileW(path.c_str(), FILE_APPEND_DATA | SYNCHRONIZE, kShareAll, nullptr, OPEN_EXISTING,
                  FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (file == INVALID_HANDLE_VALUE) return last_error();
  BY_HANDLE_FILE_INFORMATION info{};
  if (GetFileInformationByHandle(file, &info) &&
      (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    CloseHandle(file);
    return Error{system_text(ERROR_CANT_ACCESS_FILE)};
  }
  return OutputFile(std::make_unique<OutputFile::Handle>(OutputFile::Handle{file}));
}

bool name_exists(const fs::path& path) {
  return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

Expected<void, FileError> rename_no_replace(const fs::path& from, const fs::path& to) {
  // Without MOVEFILE_REPLACE_EXISTING the move fails on an existing name.
  if (!MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_WRITE_THROUGH)) return last_file_error();
  return {};
}

void remove_file(const fs::path& path) { DeleteFileW(path.c_str()); }

}  // namespace vemtra
