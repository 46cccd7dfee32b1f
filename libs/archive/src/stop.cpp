#include "quarvelin/archive/stop.hpp"

namespace quarvelin::archive {

bool stop_extractions(std::chrono::milliseconds /*wait*/) {
  return true;
}

}  // namespace quarvelin::archive
