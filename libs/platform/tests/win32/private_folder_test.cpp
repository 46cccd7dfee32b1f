// Folders for this user alone on Windows: what make_folder(name, true) makes, and what
// is_own_private_folder takes for one.
#include <gtest/gtest.h>
#include <windows.h>
// After windows.h, which they need.
#include <aclapi.h>
#include <sddl.h>

#include <string>
#include <vector>

#include "../test_support.hpp"
#include "private_security.hpp"
#include "quarvelin/platform/folder.hpp"

using namespace quarvelin::platform;
namespace fs = std::filesystem;

namespace {

// Wine shows every folder's rights as its Unix permission bits, with a grant to the system
// that Windows would not show; its owner is the Unix owner, whatever was asked.
bool under_wine() {
  return GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
}

std::vector<unsigned char> user_sid() {
  auto sid = detail::current_user_sid();
  EXPECT_TRUE(sid.ok()) << sid.error().text();
  return sid ? *sid : std::vector<unsigned char>();
}

std::string sid_text(PSID sid) {
  wchar_t* text = nullptr;
  if (!ConvertSidToStringSidW(sid, &text)) return "?";
  std::string out;
  for (const wchar_t* c = text; *c != 0; ++c)
    out += static_cast<char>(*c);
  LocalFree(text);
  return out;
}

// A security descriptor from its text form, freed with the object.
class Descriptor {
 public:
  explicit Descriptor(const std::wstring& text) {
    EXPECT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorW(text.c_str(), SDDL_REVISION_1,
                                                                     &descriptor_, nullptr));
  }
  ~Descriptor() { LocalFree(descriptor_); }
  PSID owner() const {
    PSID owner = nullptr;
    BOOL defaulted = FALSE;
    GetSecurityDescriptorOwner(descriptor_, &owner, &defaulted);
    return owner;
  }
  const ACL* dacl() const {
    PACL dacl = nullptr;
    BOOL present = FALSE;
    BOOL defaulted = FALSE;
    GetSecurityDescriptorDacl(descriptor_, &present, &dacl, &defaulted);
    return dacl;
  }

 private:
  PSECURITY_DESCRIPTOR descriptor_ = nullptr;
};

}  // namespace

TEST(PrivateFolder, IsHiddenOwnedByTheUserAndGrantsTheUserAlone) {
  const TempFolder root;
  const Folder folder = Folder::open(root.path()).value();
  ASSERT_TRUE(folder.make_folder("mine", true).ok());
  const fs::path path = root / "mine";
  EXPECT_NE(GetFileAttributesW(path.c_str()) & FILE_ATTRIBUTE_HIDDEN, 0u);

  PSID owner = nullptr;
  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  ASSERT_EQ(GetNamedSecurityInfoW(path.c_str(), SE_FILE_OBJECT,
                                  OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &owner,
                                  nullptr, &dacl, nullptr, &descriptor),
            static_cast<DWORD>(ERROR_SUCCESS));
  std::vector<unsigned char> user = user_sid();
  EXPECT_TRUE(EqualSid(owner, user.data())) << sid_text(owner);
  ASSERT_NE(dacl, nullptr);
  SID system{SID_REVISION, 1, SECURITY_NT_AUTHORITY, {SECURITY_LOCAL_SYSTEM_RID}};
  int for_user = 0;
  for (DWORD i = 0; i < dacl->AceCount; ++i) {
    void* ace = nullptr;
    ASSERT_TRUE(GetAce(dacl, i, &ace));
    ASSERT_EQ(static_cast<ACE_HEADER*>(ace)->AceType, ACCESS_ALLOWED_ACE_TYPE);
    const PSID sid = &static_cast<ACCESS_ALLOWED_ACE*>(ace)->SidStart;
    if (EqualSid(sid, user.data())) {
      ++for_user;
      EXPECT_EQ(static_cast<ACCESS_ALLOWED_ACE*>(ace)->Mask & FILE_ALL_ACCESS,
                static_cast<DWORD>(FILE_ALL_ACCESS));
    } else {
      EXPECT_TRUE(under_wine() && EqualSid(sid, &system)) << "a grant to " << sid_text(sid);
    }
  }
  EXPECT_EQ(for_user, 1);
  if (!under_wine()) {
    // Nothing inherited from the folder above.
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    ASSERT_TRUE(GetSecurityDescriptorControl(descriptor, &control, &revision));
    EXPECT_NE(control & SE_DACL_PROTECTED, 0);
    EXPECT_EQ(dacl->AceCount, 1);
  }
  LocalFree(descriptor);
}

TEST(PrivateFolder, OnlyAFolderMadePrivateByUsIsOurOwn) {
  const TempFolder root;
  const Folder folder = Folder::open(root.path()).value();
  ASSERT_TRUE(folder.make_folder("private", true).ok());
  ASSERT_TRUE(folder.make_folder("plain", false).ok());
  ASSERT_TRUE(folder.write_new_file("file", "x").ok());
  EXPECT_EQ(folder.is_own_private_folder("private").value_or(false), true);
  EXPECT_EQ(folder.is_own_private_folder("plain").value_or(true), false);
  EXPECT_EQ(folder.is_own_private_folder("file").value_or(true), false);
  EXPECT_FALSE(folder.is_own_private_folder("missing").ok());

  // Given to another owner, where the system lets the owner change (Wine does not: it keeps
  // the Unix owner and says nothing).
  std::vector<unsigned char> sid(SECURITY_MAX_SID_SIZE);
  DWORD size = static_cast<DWORD>(sid.size());
  ASSERT_TRUE(CreateWellKnownSid(WinBuiltinAdministratorsSid, nullptr, sid.data(), &size));
  const fs::path given = root / "private";
  if (SetNamedSecurityInfoW(const_cast<wchar_t*>(given.c_str()), SE_FILE_OBJECT,
                            OWNER_SECURITY_INFORMATION, sid.data(), nullptr, nullptr,
                            nullptr) == ERROR_SUCCESS) {
    PSID owner = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    ASSERT_EQ(GetNamedSecurityInfoW(given.c_str(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION,
                                    &owner, nullptr, nullptr, nullptr, &descriptor),
              static_cast<DWORD>(ERROR_SUCCESS));
    const bool changed = EqualSid(owner, sid.data());
    LocalFree(descriptor);
    if (changed) {
      EXPECT_EQ(folder.is_own_private_folder("private").value_or(true), false);
    }
  }
}

TEST(PrivateFolder, AnOwnerOrAGrantOfSomebodyElseMakesAFolderNotOurs) {
  std::vector<unsigned char> user = user_sid();
  const std::wstring me = [&] {
    const std::string text = sid_text(user.data());
    return std::wstring(text.begin(), text.end());
  }();
  struct Case {
    std::wstring descriptor;
    bool ours;
  };
  const Case cases[] = {
      {L"O:" + me + L"D:P(A;OICI;FA;;;" + me + L")", true},
      {L"O:" + me + L"D:(A;OICI;FA;;;SY)(A;OICI;FA;;;" + me + L")", true},  // as Wine shows it
      {L"O:" + me + L"D:P(D;;FA;;;WD)(A;;FA;;;" + me + L")", true},  // a denial grants nothing
      {L"O:BAD:P(A;OICI;FA;;;" + me + L")", false},                  // Administrators own it
      {L"O:SYD:P(A;OICI;FA;;;" + me + L")", false},
      {L"O:WDD:P(A;OICI;FA;;;" + me + L")", false},
      {L"O:" + me + L"D:P(A;OICI;FA;;;" + me + L")(A;;FR;;;WD)", false},  // Everyone may read
      {L"O:" + me + L"D:P(A;OICI;FA;;;" + me + L")(A;OICIIO;FA;;;BU)",
       false},  // for what is inside
  };
  for (const Case& c : cases) {
    const Descriptor descriptor(c.descriptor);
    EXPECT_EQ(detail::is_private_to(descriptor.owner(), descriptor.dacl(), user.data()), c.ours)
        << std::string(c.descriptor.begin(), c.descriptor.end());
  }
  // No DACL at all grants everybody everything.
  EXPECT_FALSE(detail::is_private_to(user.data(), nullptr, user.data()));
}
