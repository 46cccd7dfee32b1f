// Where this user's socket files may live, and the lock that decides who listens.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <functional>

#include "../test_support.hpp"
#include "quarvelin/platform/local_socket.hpp"

using namespace quarvelin::platform;
namespace fs = std::filesystem;

namespace {

// Reads the permission bits of the path itself with lstat, so a link is seen as a link and not as
// the folder it leads to; file type bits are masked off.
unsigned mode_of(const fs::path& path) {
  struct stat st {};
  EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

TEST(PrivateSocketFolder, IsTheSessionRuntimeFolderWhenThereIsOne) {
  // With XDG_RUNTIME_DIR set, that folder itself is returned, with no app-specific folder added
  // below it.
  ScopedEnv runtime("XDG_RUNTIME_DIR", "/run/user/1000");
  auto folder = private_socket_folder("quarvelin");
  ASSERT_TRUE(folder.ok()) << folder.error().text();
  EXPECT_EQ(folder.value(), fs::path("/run/user/1000"));
}

// A user with a home, no runtime folder from the session, a temporary folder that stays
// unused, and XDG_CACHE_HOME as given: an absolute path is taken below the scratch folder.
struct User {
  TempFolder root;
  ScopedEnv runtime{"XDG_RUNTIME_DIR", std::nullopt};
  ScopedEnv home{"HOME", (root / "home").string()};
  ScopedEnv temp{"TMPDIR", (root / "tmp").string()};
  ScopedEnv cache;
  // An absolute cache_home gets the root's path put in front so that it lands in the scratch
  // folder, for example "/cache" becomes root + "/cache"; an empty or relative one is passed on
  // unchanged.
  explicit User(const std::optional<std::string>& cache_home)
      : cache("XDG_CACHE_HOME", cache_home && cache_home->starts_with('/')
                                    ? std::optional(root.path().string() + *cache_home)
                                    : cache_home) {
    fs::create_directories(root / "home");
    fs::create_directories(root / "tmp");
  }
};

TEST(PrivateSocketFolder, IsAFolderOfOurOwnInTheUserCacheFolderOtherwise) {
  // The expected folder name is the app name, a hyphen and the effective user ID, for example
  // app-1000.
  const std::string own = "app-" + std::to_string(::geteuid());
  struct Case {
    const char* name;
    std::optional<std::string> cache_home;  // relative to the root of the case
    std::string folder;                     // the same
  };
  // An unset, empty or relative XDG_CACHE_HOME all fall back to HOME/.cache; only an absolute one
  // is used.
  const Case cases[] = {
      {"no cache folder named", std::nullopt, "home/.cache/" + own},
      {"an empty one", "", "home/.cache/" + own},
      {"a relative one, which does not count", "cache", "home/.cache/" + own},
      {"an absolute one", "/cache", "cache/" + own},
  };
  ::umask(022);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    User user(c.cache_home);
    const fs::path expected = user.root / c.folder;
    // Made when missing, the cache folder included, for the user alone; found again as it is.
    for (int start = 0; start < 2; ++start) {
      // The second pass must find the folder the first pass made and accept it as it is.
      auto folder = private_socket_folder("app");
      ASSERT_TRUE(folder.ok()) << folder.error().text();
      EXPECT_EQ(folder.value(), expected);
      EXPECT_EQ(mode_of(expected), 0700u);
      // The cache folder above it was missing, so it had to be made as well, and it must be
      // private too.
      EXPECT_EQ(mode_of(expected.parent_path()), 0700u);
    }
    // TMPDIR points to a folder that must stay empty, so no case may fall back to the temporary
    // folder.
    EXPECT_TRUE(fs::is_empty(user.root / "tmp"));
  }
}

TEST(PrivateSocketFolder, NeedsAHomeWhenThereIsNoRuntimeOrCacheFolder) {
  ScopedEnv runtime("XDG_RUNTIME_DIR", std::nullopt);
  ScopedEnv cache("XDG_CACHE_HOME", std::nullopt);
  ScopedEnv home("HOME", std::nullopt);
  auto folder = private_socket_folder("app");
  ASSERT_FALSE(folder.ok());
  // With none of the three variables set there is nowhere to look, and the error names all three.
  EXPECT_EQ(folder.error().text(), "neither XDG_RUNTIME_DIR nor XDG_CACHE_HOME nor HOME is set");
}

TEST(PrivateSocketFolder, RefusesAFolderOfOurOwnThatIsNotPrivateAndLeavesItAsItIs) {
  const std::string uid = std::to_string(::geteuid());
  struct Case {
    const char* name;
    std::function<void(const fs::path& own, const fs::path& elsewhere)> prepare;
    std::string why;
    unsigned mode_after;  // 0: not a folder
  };
  // Each case puts something wrong at the expected path; the call must fail and give the reason,
  // and when the thing is a real folder its mode must be left as it was.
  const Case cases[] = {
      {"open to others",
       [](const fs::path& own, const fs::path&) {
         fs::create_directory(own);
         ::chmod(own.c_str(), 0755);
       },
       "its mode is 0755, not 0700", 0755},
      {"open to the group",
       [](const fs::path& own, const fs::path&) {
         fs::create_directory(own);
         ::chmod(own.c_str(), 0770);
       },
       "its mode is 0770, not 0700", 0770},
      {"a link to a private folder",
       [](const fs::path& own, const fs::path& elsewhere) {
         // A link is refused even though it leads to a private folder of this user.
         fs::create_directory(elsewhere);
         ::chmod(elsewhere.c_str(), 0700);
         fs::create_directory_symlink(elsewhere, own);
       },
       "it is not a folder", 0},
      {"a file", [](const fs::path& own, const fs::path&) { write_file(own, "x"); },
       "it is not a folder", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    User user("/cache");
    const fs::path own = user.root / "cache" / ("app-" + uid);
    // Only the cache folder is made here, so prepare alone decides what sits at own.
    fs::create_directory(own.parent_path());
    c.prepare(own, user.root / "elsewhere");
    auto folder = private_socket_folder("app");
    ASSERT_FALSE(folder.ok());
    EXPECT_EQ(folder.error().text(),
              "the folder " + own.string() + " is not private to this user: " + c.why);
    if (c.mode_after != 0) {
      EXPECT_EQ(mode_of(own), c.mode_after);
    }
  }
}

TEST(PrivateSocketFolder, RefusesAFolderThatAnotherUserMadeFirst) {
  // Handing the folder to another owner with chown needs root.
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give a folder to another user";
  User user("/cache");
  // Root's effective user ID is 0, hence app-0; the chown below gives the folder to another user
  // ID.
  const fs::path own = user.root / "cache" / "app-0";
  fs::create_directories(own);
  ::chmod(own.c_str(), 0700);
  ASSERT_EQ(::chown(own.c_str(), 65534, 65534), 0);
  auto folder = private_socket_folder("app");
  ASSERT_FALSE(folder.ok());
  EXPECT_EQ(folder.error().text(), "the folder " + own.string() +
                                       " is not private to this user: it belongs to user 65534");
}

TEST(SocketFilePath, IsRefusedWhenASocketAddressCannotHoldIt) {
  // The longest path that fits, its terminating NUL and the leading NUL of an abstract name
  // counted, and one byte more.
  const std::size_t longest = sizeof(sockaddr_un::sun_path) - 2;
  // A slash, longest - 10 f's, a slash and the 8 bytes of "app.sock" add up to 1 + (longest - 10)
  // + 1 + 8 = longest bytes.
  const fs::path folder = "/" + std::string(longest - 10, 'f');
  auto fits = socket_file_path(folder, "app.sock");
  ASSERT_TRUE(fits.ok()) << fits.error().text();
  EXPECT_EQ(fits.value(), folder / "app.sock");
  EXPECT_EQ(fits.value().string().size(), longest);

  // One character more in the name makes longest + 1 bytes, which must be refused.
  auto too_long = socket_file_path(folder, "app.sock2");
  ASSERT_FALSE(too_long.ok());
  EXPECT_EQ(too_long.error().text(), "the socket path " + (folder / "app.sock2").string() + " is " +
                                         std::to_string(longest + 1) +
                                         " bytes long, and a socket address holds at most " +
                                         std::to_string(longest));
}

TEST(FileLock, HasOneHolderAndIsLetGoWhenTheHolderGoesOrIsKilled) {
  TempFolder tmp;
  const fs::path path = tmp / "app.lock";
  ::umask(022);
  {
    // With umask 022 the lock file still comes out at 0600, and a second attempt from this same
    // process reports that the lock is held, not an error.
    auto first = try_lock_file(path);
    ASSERT_TRUE(first.ok()) << first.error().text();
    ASSERT_TRUE(first.value().has_value());
    EXPECT_EQ(mode_of(path), 0600u);
    auto second = try_lock_file(path);
    ASSERT_TRUE(second.ok());
    EXPECT_FALSE(second.value().has_value());
  }
  // A process that holds it and is killed leaves it free.
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  // The child takes the lock and reports through the pipe before pausing, so the parent tests the
  // lock only once it is surely held.
  const pid_t child = ::fork();
  if (child == 0) {
    auto held = try_lock_file(path);
    const char ok = held.ok() && held.value().has_value() ? 'y' : 'n';
    (void)!::write(ready[1], &ok, 1);
    ::pause();
    ::_exit(0);
  }
  char ok = 0;
  ASSERT_EQ(::read(ready[0], &ok, 1), 1);
  ASSERT_EQ(ok, 'y');
  // While the child lives the parent cannot take the lock; SIGKILL ends the child without running
  // any cleanup code, and waitpid makes sure it has ended before the next attempt.
  EXPECT_FALSE(try_lock_file(path).value().has_value());
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
  ::close(ready[0]);
  ::close(ready[1]);
  auto after = try_lock_file(path);
  ASSERT_TRUE(after.ok());
  EXPECT_TRUE(after.value().has_value());

  // A path inside a folder that does not exist is an error, not a lock held by someone else.
  EXPECT_FALSE(try_lock_file(tmp / "missing" / "app.lock").ok());
}

TEST(FileLock, KnowsWhetherItsPathStillLeadsToTheLockedFile) {
  TempFolder tmp;
  const fs::path path = tmp / "app.lock";
  auto held = try_lock_file(path);
  ASSERT_TRUE(held.ok() && held.value().has_value());
  const FileLock& lock = *held.value();
  // is_at is true only while the path leads to the very file this lock holds; another path gives
  // false.
  EXPECT_TRUE(lock.is_at(path));
  EXPECT_FALSE(lock.is_at(tmp / "other.lock"));

  // Removed: a new file at the path is free to be locked by another while this one holds.
  fs::remove(path);
  EXPECT_FALSE(lock.is_at(path));
  auto other = try_lock_file(path);
  ASSERT_TRUE(other.ok());
  EXPECT_TRUE(other.value().has_value());
  // Even with a new file back at the path, now locked by another holder, this lock is not at that
  // path.
  EXPECT_FALSE(lock.is_at(path));
}

}  // namespace
