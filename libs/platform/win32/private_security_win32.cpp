/*
 * Builds the user-only security descriptor and tests whether an existing owner and DACL are
 * private to the user. current_user_sid copies the SID out of the process token into a vector of
 * its own, so that PrivateSecurity can keep that copy in user_ and point both the descriptor's
 * owner and the single ACL entry at it. The ACL itself lives in acl_, which the descriptor points
 * into.
 */
#include <windows.h>

#include "private_security.hpp"

namespace quarvelin::platform::detail {

Result<std::vector<unsigned char>, IoError> current_user_sid() {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) {
    return err(IoError::last_os_error());
  }
  // A first try with 256 bytes; when that is too small, GetTokenInformation puts the size it needs
  // into needed and a second call uses it.
  std::vector<unsigned char> buffer(256);
  DWORD needed = 0;
  bool ok = GetTokenInformation(token, TokenUser, buffer.data(), static_cast<DWORD>(buffer.size()),
                                &needed) != 0;
  if (!ok && GetLastError() == ERROR_INSUFFICIENT_BUFFER) {
    buffer.resize(needed);
    ok = GetTokenInformation(token, TokenUser, buffer.data(), static_cast<DWORD>(buffer.size()),
                             &needed) != 0;
  }
  // Taken before CloseHandle, which could overwrite the thread's last error.
  const IoError error = IoError::last_os_error();
  CloseHandle(token);
  if (!ok) return err(error);
  const PSID sid = reinterpret_cast<const TOKEN_USER*>(buffer.data())->User.Sid;
  const auto* bytes = static_cast<const unsigned char*>(sid);
  return std::vector<unsigned char>(bytes, bytes + GetLengthSid(sid));
}

Result<std::unique_ptr<PrivateSecurity>, IoError> PrivateSecurity::make() {
  auto user = current_user_sid();
  if (!user) return err(user.error());
  std::unique_ptr<PrivateSecurity> security(new PrivateSecurity());
  security->user_ = std::move(user).value();
  const PSID sid = security->user_.data();
  // The ACL header plus one ACCESS_ALLOWED_ACE, whose SidStart DWORD is the first part of the SID
  // that follows, hence the subtraction.
  const DWORD acl_size =
      sizeof(ACL) + sizeof(ACCESS_ALLOWED_ACE) - sizeof(DWORD) + GetLengthSid(sid);
  security->acl_.resize(acl_size);
  auto* acl = reinterpret_cast<ACL*>(security->acl_.data());
  SECURITY_DESCRIPTOR* descriptor = &security->descriptor_;
  if (!InitializeAcl(acl, acl_size, ACL_REVISION) ||
      !AddAccessAllowedAceEx(acl, ACL_REVISION, OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE,
                             FILE_ALL_ACCESS, sid) ||
      !InitializeSecurityDescriptor(descriptor, SECURITY_DESCRIPTOR_REVISION) ||
      !SetSecurityDescriptorOwner(descriptor, sid, FALSE) ||
      !SetSecurityDescriptorDacl(descriptor, TRUE, acl, FALSE) ||
      !SetSecurityDescriptorControl(descriptor, SE_DACL_PROTECTED, SE_DACL_PROTECTED)) {
    return err(IoError::last_os_error());
  }
  return security;
}

bool is_private_to(PSID owner, const ACL* dacl, PSID user) {
  if (owner == nullptr || user == nullptr || !IsValidSid(owner) || !EqualSid(owner, user)) {
    return false;
  }
  if (dacl == nullptr) return false;
  // Built on the stack: revision, one subauthority, the NT authority and the LocalSystem RID.
  SID local_system{SID_REVISION, 1, SECURITY_NT_AUTHORITY, {SECURITY_LOCAL_SYSTEM_RID}};
  for (DWORD i = 0; i < dacl->AceCount; ++i) {
    void* entry = nullptr;
    // An entry that cannot be read fails the test rather than being skipped.
    if (!GetAce(const_cast<ACL*>(dacl), i, &entry)) return false;
    const auto* header = static_cast<const ACE_HEADER*>(entry);
    switch (header->AceType) {
      case ACCESS_DENIED_ACE_TYPE:
      case ACCESS_DENIED_OBJECT_ACE_TYPE:
      case ACCESS_DENIED_CALLBACK_ACE_TYPE:
      case ACCESS_DENIED_CALLBACK_OBJECT_ACE_TYPE:
        continue;  // a denial grants nothing
      case ACCESS_ALLOWED_ACE_TYPE: {
        const auto* allowed = static_cast<const ACCESS_ALLOWED_ACE*>(entry);
        const PSID sid = const_cast<DWORD*>(&allowed->SidStart);
        // An allow entry with an empty mask grants nothing, so it passes just like one for the
        // user or the system.
        if (allowed->Mask == 0 || EqualSid(sid, user) || EqualSid(sid, &local_system)) continue;
        return false;
      }
      default:
        return false;  // a grant of a kind not looked into counts as one to somebody else
    }
  }
  return true;
}

}  // namespace quarvelin::platform::detail
