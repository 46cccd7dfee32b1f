// Helpers of the platform tests: the child program, the system's texts, a foreground window.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "quarvelin/test_support/scratch.hpp"

using quarvelin::test_support::read_file;
using quarvelin::test_support::ScopedEnv;
using quarvelin::test_support::TempFolder;
using quarvelin::test_support::write_file;

// The child program built beside the test program.
std::filesystem::path test_child_path();

// The system's text for "file not found" (error 2). On Windows it is the system's own
// message, whose wording differs between Windows and Wine.
std::string not_found_text();

// Shows a window of a class of this name and brings it to the front; gives its handle.
// None where the system has no such windows (POSIX).
std::optional<std::int64_t> show_foreground_window(const std::string& class_name);

// Two connected local sockets, closed with the object; none where the system has none
// (Windows).
class SocketPair {
 public:
  SocketPair();
  ~SocketPair();
  SocketPair(const SocketPair&) = delete;
  SocketPair& operator=(const SocketPair&) = delete;
  bool ok() const { return ends_[0] >= 0; }
  std::intptr_t end(int which) const { return ends_[which]; }

 private:
  std::intptr_t ends_[2] = {-1, -1};
};

// Whether the process of this id has ended (a zombie counts as ended); and ending it, for a
// test that must not leave it behind.
bool process_gone(std::int64_t id);
void end_process(std::int64_t id);

// An open descriptor of the folder, closed with the object; none where the system has no
// such thing to start a child in (Windows).
class FolderHandle {
 public:
  explicit FolderHandle(const std::filesystem::path& folder);
  ~FolderHandle();
  FolderHandle(const FolderHandle&) = delete;
  FolderHandle& operator=(const FolderHandle&) = delete;
  std::optional<std::intptr_t> get() const { return handle_; }

 private:
  std::optional<std::intptr_t> handle_;
};

// Restricts this program to one of its processors (the calling thread on POSIX, where the
// mask is each thread's; the process on Windows), and puts the old mask back.
bool restrict_to_one_processor();
void restore_processors();
