// Ending the extractions in progress, for a program that quits.
#pragma once

#include <chrono>

namespace quarvelin::archive {

// Ends every extraction in progress in this process: the 7-Zip of each (its whole process
// group) is killed, no further target starts, and each run removes its staging folder as it
// ends. Waits at most `wait` for that; gives whether every run had ended by then. Safe from
// any thread; later extractions fail at once.
bool stop_extractions(std::chrono::milliseconds wait);

}  // namespace quarvelin::archive
