// Every committed RAR archive through the extraction run with the real 7z, each with the one
// password its own suite gives it. What comes out depends on whether this 7z decodes
// compressed RAR data, which its "i" report tells.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>

#include "quarvelin/archive/extract.hpp"
#include "quarvelin/platform/sha256.hpp"
#include "support.hpp"

namespace quarvelin::archive {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::tree_of;
using testing::u8;
using Tree = std::set<std::string>;

const fs::path kRar = u8(QUARVELIN_TEST_DATA_DIR "/rar");

std::string counting_lines() {
  std::string text;
  for (int i = 0; i < 512; ++i) {
    char line[8];
    std::snprintf(line, sizeof line, "%03d\n", i);
    text += line;
  }
  return text;
}

std::string hex_sha256(std::string_view bytes) {
  std::string out;
  for (const auto b : platform::sha256(bytes)) {
    char pair[3];
    std::snprintf(pair, sizeof pair, "%02x", b);
    out += pair;
  }
  return out;
}

// The content of every file the archives hold, by its name inside the archive; the two
// binary ones by their SHA-256.
const std::map<std::string, std::string>& known_bytes() {
  static const std::map<std::string, std::string> bytes = [] {
    std::map<std::string, std::string> b = {
        {"test.txt", "test text document\r\n"},
        {"testdir/test.txt", "test text document\r\n"},
        {"sub/dir1/file1.txt", "file1\n"},
        {"sub/dir2/file2.txt", "file2\n"},
        {"sub/with space/long fn.txt", "long fn\n"},
        {"sub/\xc3\xbc\xc8\xb5\xc4\xa9\xc3\xb6\xe1\xb8\x8b\xc3\xa8/file.txt", "file\n"},
        {"stest1.txt", counting_lines()},
        {"stest2.txt", counting_lines()},
        {"foo.txt", "data of foo.txt\n"},
        {"bar.txt", "data of bar.txt\n"},
        {"SECRET.TXT",
         "RAR 1.5 and 2.0 legacy cipher fixture payload.\r\nSecond line for the encrypted "
         "stream.\r\n"},
        {"helloworld.txt", "hello libarchive test suite!\n"},
        {"test.bin", "sha256:588870a2dade35c2650fbb7898c9a9c7f21fce7c281198604e8d0c9737f2c375"},
        {"payload/inner.zip",
         "sha256:98bc6fa21849be095380e778f92677d81a04dca604ba38ae1d7393dae0fb8b17"},
        {"payload/real_after.txt", "i am a real rar entry"},
        {"up/pwned.txt", "ZIPSLIP-VIA-SYMLINK-OK\n"},
    };
    for (const char* name : {"a.txt", "b.txt", "c.txt", "d.txt"})
      b[name] = std::string("This is from ") + name;
    return b;
  }();
  return bytes;
}

// Whether a file holds the bytes the archives give it.
bool holds_known_bytes(const std::string& name, const std::string& bytes) {
  const auto known = known_bytes().find(name);
  if (known == known_bytes().end()) return false;
  if (known->second.starts_with("sha256:")) return known->second.substr(7) == hex_sha256(bytes);
  return known->second == bytes;
}

struct Fixture {
  const char* archive;
  std::optional<std::string> password;
  Tree tree;
  // Some of its entries are compressed: without the RAR decoder 7-Zip cannot write them.
  bool compressed;
  // What the failure's reason holds when the archive fails even with the decoder.
  std::optional<std::string> failure = std::nullopt;
};

const Tree kSubdirs = {"sub/",
                       "sub/dir1/",
                       "sub/dir1/file1.txt",
                       "sub/dir2/",
                       "sub/dir2/file2.txt",
                       "sub/with space/",
                       "sub/with space/long fn.txt",
                       "sub/empty/",
                       "sub/\xc3\xbc\xc8\xb5\xc4\xa9\xc3\xb6\xe1\xb8\x8b\xc3\xa8/",
                       "sub/\xc3\xbc\xc8\xb5\xc4\xa9\xc3\xb6\xe1\xb8\x8b\xc3\xa8/file.txt"};
const Tree kSeek = {"stest1.txt", "stest2.txt"};
const Tree kFooBar = {"foo.txt", "bar.txt"};
const Tree kFour = {"a.txt", "b.txt", "c.txt", "d.txt"};

const Fixture kFixtures[] = {
    {"test_read_format_rar.rar",
     std::nullopt,
     {"test.txt", "testlink", "testdir/", "testdir/test.txt", "testemptydir/"},
     false},
    {"rar3-subdirs.rar", std::nullopt, kSubdirs, false},
    {"rar5-subdirs.rar", std::nullopt, kSubdirs, false},
    {"seektest.rar", std::nullopt, kSeek, true},
    {"test_read_format_rar_encryption_data.rar", "12345678", kFooBar, true},
    {"test_read_format_rar_encryption_header.rar", "12345678", kFooBar, true},
    {"rar20-password-stored.rar", "password", {"SECRET.TXT"}, false},
    {"test_read_format_rar5_stored.rar", std::nullopt, {"helloworld.txt"}, false},
    {"test_read_format_rar5_compressed.rar", std::nullopt, {"test.bin"}, true},
    {"rar5-psw.rar", "password", kSeek, true},
    {"rar5-hpsw.rar", "password", kSeek, true},
    {"test_read_format_rar5_zip_in_rar.rar",
     std::nullopt,
     {"payload/", "payload/inner.zip", "payload/real_after.txt"},
     false},
    // b.txt and d.txt are encrypted with passwords of their own; a target carries one
    // password, which is wrong for one of them: the others come out.
    {"test_read_format_rar4_encrypted.rar", "password", kFour, true,
     "bad password: 1 file was not extracted: d.txt"},
    {"test_read_format_rar5_encrypted.rar", "password", kFour, true,
     "bad password: 1 file was not extracted: d.txt"},
    // A link to ".." and a file through it: 7-Zip refuses the climb.
    {"rar5-evil-symlink-traversal.rar",
     std::nullopt,
     {"up", "up/pwned.txt"},
     false,
     "Dangerous link path was ignored"},
};

class RarFixtures : public testing::WithRealSevenZip {};

TEST_F(RarFixtures, EachExtractsWhatItHoldsOrFailsWithSevenZipsReason) {
  const bool decoder = testing::decodes_rar(seven_zip);
  for (const auto& fixture : kFixtures) {
    SCOPED_TRACE(std::string(fixture.archive) + (decoder ? " with" : " without") +
                 " the RAR decoder");
    const auto out = dir / fixture.archive;
    ExtractPlan plan;
    plan.archives = {{kRar / fixture.archive, ArchiveFormat::rar, out, fixture.password}};
    testing::Recorder recorder;
    const auto summary = extract_plan(seven_zip, plan, recorder.callback());
    std::optional<std::string> failure = fixture.failure;
    if (!decoder && fixture.compressed) failure = "Unsupported Method";

    if (!failure) {
      EXPECT_EQ(summary, (ExtractSummary{1, {}, 0}));
      EXPECT_EQ(tree_of(out), fixture.tree);
      for (const auto& name : fixture.tree) {
        if (name.ends_with('/')) continue;
        if (fs::is_symlink(out / u8(name))) {
          EXPECT_EQ(fs::read_symlink(out / u8(name)), u8("test.txt")) << name;
        } else {
          EXPECT_TRUE(holds_known_bytes(name, read_file(out / u8(name)))) << name;
        }
      }
      continue;
    }
    EXPECT_EQ(summary.succeeded, 0u);
    ASSERT_EQ(summary.failed.size(), 1u);
    const std::string& reason = summary.failed[0].reason;
    if (failure->starts_with("bad password")) {
      EXPECT_EQ(reason, *failure);
    } else {
      EXPECT_TRUE(reason.starts_with("7-Zip failed: ")) << reason;
      EXPECT_NE(reason.find(*failure), std::string::npos) << reason;
    }
    // Whatever a failed run leaves holds no bytes but the archive's own.
    for (const auto& name : tree_of(out)) {
      if (name.ends_with('/') || fs::is_symlink(out / u8(name))) continue;
      const std::string bytes = read_file(out / u8(name));
      EXPECT_TRUE(bytes.empty() || holds_known_bytes(name, bytes)) << name;
    }
  }
}

}  // namespace
}  // namespace quarvelin::archive
