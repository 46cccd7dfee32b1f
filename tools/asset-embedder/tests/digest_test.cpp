/*
 * Checks base64 against fixed input and output pairs and script_hash against one full value and
 * one length.
 */
#include "quarvelin/embedder/digest.hpp"

#include <gtest/gtest.h>

#include <string>

namespace quarvelin::embedder {
namespace {

TEST(Base64, KnownVectors) {
  // These cover every padding length, zero bytes, and high bytes whose six-bit groups reach the
  // '+' and '/' characters.
  const std::pair<std::string, std::string> cases[] = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="},
      {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"},
      {std::string("\0\1\2\3\4", 5), "AAECAwQ="},
      {"\xff\xfe\xfd", "//79"},
      {"\xfb\xff", "+/8="},
  };
  for (const auto& [bytes, text] : cases)
    EXPECT_EQ(base64(bytes), text);
}

TEST(ScriptHash, IsThePolicySourceOfTheScript) {
  EXPECT_EQ(script_hash(""), "'sha256-47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU='");
  // Any script gives a 32-byte digest, so the result is always 44 Base64 characters plus 9 quote
  // and prefix characters.
  EXPECT_EQ(script_hash("alert(1)").size(), 53u);
}

}  // namespace
}  // namespace quarvelin::embedder
