/*
 * Draws kRandomNameLength characters uniformly from kRandomNameAlphabet, with one engine per
 * thread, seeded once from std::random_device.
 */
#include "random_name.hpp"

#include <random>

namespace quarvelin::archive {

std::string random_name_part() {
  thread_local std::mt19937 engine{std::random_device{}()};
  std::uniform_int_distribution<std::size_t> pick(0, kRandomNameAlphabet.size() - 1);
  std::string part(kRandomNameLength, ' ');
  for (auto& c : part)
    c = kRandomNameAlphabet[pick(engine)];
  return part;
}

}  // namespace quarvelin::archive
