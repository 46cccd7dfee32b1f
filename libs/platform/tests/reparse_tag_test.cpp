/*
 * Checks that only name-surrogate reparse tags make an entry a link: is_name_surrogate and
 * entry_kind must agree on each tag, and entry_kind otherwise falls back to folder or file.
 */
#include "quarvelin/platform/reparse_tag.hpp"

#include <gtest/gtest.h>

#include <cstdint>

using namespace quarvelin::platform;

TEST(ReparseTag, OnlyNameSurrogatesAreLinks) {
  struct Case {
    const char* name;
    std::uint32_t tag;
    bool link;
  };
  const Case cases[] = {
      {"symbolic link", 0xA000000C, true},
      {"junction (mount point)", 0xA0000003, true},
      {"container link (WCI_LINK)", 0xA0000027, true},
      {"cloud", 0x9000001A, false},
      {"cloud 1", 0x9000101A, false},
      {"cloud 7", 0x9000701A, false},
      {"cloud F", 0x9000F01A, false},
      {"deduplication", 0x80000013, false},
      {"app execution alias", 0x8000001B, false},
      {"container (WCI)", 0x80000018, false},
      {"container 1 (WCI_1)", 0x90001018, false},
      {"no tag", 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(is_name_surrogate(c.tag), c.link);
    // The first argument picks folder or file and the second says the reparse attribute is set; a
    // link tag overrides both.
    EXPECT_EQ(entry_kind(true, true, c.tag), c.link ? EntryKind::link : EntryKind::folder);
    EXPECT_EQ(entry_kind(false, true, c.tag), c.link ? EntryKind::link : EntryKind::file);
  }
  // Each nonzero value in bits 12 to 15 of the cloud tag, up to 0x9000F01A for n = 15, must still
  // be no link.
  for (std::uint32_t n = 1; n <= 0xF; ++n)
    EXPECT_FALSE(is_name_surrogate(0x9000001A | (n << 12))) << n;
  // Without the reparse attribute the tag means nothing.
  EXPECT_EQ(entry_kind(true, false, 0xA000000C), EntryKind::folder);
  EXPECT_EQ(entry_kind(false, false, 0xA0000003), EntryKind::file);
}
