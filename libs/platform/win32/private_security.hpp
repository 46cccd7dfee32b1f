// Folders for this user alone on Windows: the security descriptor such a folder is made with,
// and the test that a folder's owner and rights are those.
#pragma once

#include <windows.h>

#include <memory>
#include <vector>

#include "quarvelin/platform/io_error.hpp"
#include "quarvelin/platform/result.hpp"

namespace quarvelin::platform::detail {

// The user this process runs as, as its token names it.
Result<std::vector<unsigned char>, IoError> current_user_sid();

// A security descriptor for a new folder of the user alone: owned by the user, with a
// protected DACL (nothing inherited from the folder above) that grants the user full control,
// inherited by everything made inside. It points into itself: it is never copied or moved.
class PrivateSecurity {
 public:
  static Result<std::unique_ptr<PrivateSecurity>, IoError> make();
  PrivateSecurity(const PrivateSecurity&) = delete;
  PrivateSecurity& operator=(const PrivateSecurity&) = delete;
  PSECURITY_DESCRIPTOR descriptor() { return &descriptor_; }

 private:
  PrivateSecurity() = default;
  std::vector<unsigned char> user_;
  std::vector<unsigned char> acl_;
  SECURITY_DESCRIPTOR descriptor_{};
};

// Whether an entry with this owner and DACL is the user's own and for the user alone: the
// owner is the user, and no entry of the DACL grants anything to anybody but the user and the
// system itself (LocalSystem). A missing (null) DACL grants everybody everything.
bool is_private_to(PSID owner, const ACL* dacl, PSID user);

}  // namespace quarvelin::platform::detail
