#include "quarvelin/platform/files.hpp"

#include <gtest/gtest.h>

#include <cerrno>

#include "quarvelin/platform/system.hpp"
#include "test_support.hpp"

using namespace quarvelin::platform;
namespace fs = std::filesystem;

TEST(CreateNewFile, CreatesOnlyWhatDoesNotExist) {
  const TempFolder folder;
  const auto path = folder.path() / "list.txt";
  {
    auto file = create_new_file(path);
    ASSERT_TRUE(file.ok()) << file.error().text();
    EXPECT_TRUE(file->write_all("a.txt\nb/c.txt\n").ok());
    EXPECT_TRUE(file->sync().ok());
    EXPECT_TRUE(file->close().ok());
    EXPECT_FALSE(file->is_open());
    EXPECT_TRUE(file->close().ok());  // closing twice is no error
  }
  EXPECT_EQ(read_file(path), "a.txt\nb/c.txt\n");
  if (!is_windows()) {
    EXPECT_EQ(fs::status(path).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
  }

  // Neither a file nor a folder is ever opened in place of a new file.
  fs::create_directory(folder.path() / "folder");
  for (const auto& taken : {path, folder.path() / "folder"}) {
    auto again = create_new_file(taken);
    ASSERT_FALSE(again.ok()) << taken;
    EXPECT_TRUE(is_already_exists(again.error())) << again.error().text();
  }
  EXPECT_EQ(read_file(path), "a.txt\nb/c.txt\n");

  auto nowhere = create_new_file(folder.path() / "missing" / "x.txt");
  ASSERT_FALSE(nowhere.ok());
  EXPECT_FALSE(is_already_exists(nowhere.error()));
}

TEST(CreateNewFile, AMovedFileStaysOpen) {
  const TempFolder folder;
  auto created = create_new_file(folder.path() / "a");
  ASSERT_TRUE(created.ok());
  OutFile file = std::move(created).value();
  OutFile other = std::move(file);
  EXPECT_FALSE(file.is_open());  // NOLINT(bugprone-use-after-move): moved-from state
  EXPECT_TRUE(other.write_all("kept").ok());
  EXPECT_FALSE(file.write_all("x").ok());
  other = OutFile();
  EXPECT_EQ(read_file(folder.path() / "a"), "kept");
}

TEST(ReplaceFile, ReplacesAnExistingFile) {
  const TempFolder folder;
  const auto target = folder.path() / "preferences.json";
  const auto staged = folder.path() / "preferences.json.tmp";
  write_file(target, "old");
  write_file(staged, "new");
  ASSERT_TRUE(replace_file(staged, target).ok());
  EXPECT_EQ(read_file(target), "new");
  EXPECT_FALSE(fs::exists(staged));

  const auto missing = replace_file(staged, target);
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().text(), not_found_text());
  EXPECT_EQ(read_file(target), "new");
}

TEST(IoErrorText, SystemCodesAndOwnMessages) {
  EXPECT_EQ(IoError::from_os(2).text(), not_found_text());
  EXPECT_EQ(IoError::from_os(2).os_code(), 2);
  const auto own = IoError::with_message("7-Zip stdout unavailable");
  EXPECT_EQ(own.text(), "7-Zip stdout unavailable");
  EXPECT_EQ(own.os_code(), std::nullopt);

  // std::filesystem's error codes read the same as the system's own.
  const TempFolder folder;
  std::error_code ec;
  (void)fs::file_size(folder.path() / "missing", ec);
  ASSERT_TRUE(ec);
  EXPECT_EQ(io_error_from(ec).text(), not_found_text());
  // The system category holds the system's own codes, the generic one errno values.
  EXPECT_EQ(io_error_from(std::error_code(2, std::system_category())).text(), not_found_text());
  EXPECT_EQ(io_error_from(std::make_error_code(std::errc::permission_denied)),
            IoError::from_os(is_windows() ? 5 : EACCES));  // ERROR_ACCESS_DENIED
  // Whatever the C++ library reports, it reads as a system error with its code; on Windows
  // the Windows code ("Input/output error" alone would tell nobody what failed).
  for (const auto errc : {std::errc::io_error, std::errc::not_supported, std::errc::timed_out,
                          std::errc::too_many_symbolic_link_levels, std::errc::no_such_process}) {
    const IoError error = io_error_from(std::make_error_code(errc));
    ASSERT_TRUE(error.os_code().has_value()) << error.text();
    EXPECT_EQ(error.text(), os_error_text(*error.os_code()));
  }
  EXPECT_EQ(io_error_from(std::make_error_code(std::errc::io_error)).os_code(),
            is_windows() ? 1117 : EIO);  // ERROR_IO_DEVICE
}
