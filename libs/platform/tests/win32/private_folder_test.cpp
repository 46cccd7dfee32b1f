// Folders for this user alone on Windows: what make_folder(name, true) makes, what
// is_own_private_folder takes for one, and the rights of what is moved out of one.
#include <gtest/gtest.h>
#include <windows.h>
// After windows.h, which they need.
#include <aclapi.h>
#include <sddl.h>
#include <winioctl.h>

#include <cstring>
#include <initializer_list>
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

std::wstring wide_sid_text(PSID sid) {
  const std::string text = sid_text(sid);
  return std::wstring(text.begin(), text.end());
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

// The owner, the DACL and its control bits of the entry at the path itself (a link as the
// link), freed with the object.
class Rights {
 public:
  explicit Rights(const fs::path& path) {
    HANDLE entry = CreateFileW(
        path.c_str(), READ_CONTROL, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
        OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    EXPECT_NE(entry, INVALID_HANDLE_VALUE) << path;
    if (entry == INVALID_HANDLE_VALUE) return;
    EXPECT_EQ(GetSecurityInfo(entry, SE_FILE_OBJECT,
                              OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &owner_,
                              nullptr, &dacl_, nullptr, &descriptor_),
              static_cast<DWORD>(ERROR_SUCCESS));
    CloseHandle(entry);
    DWORD revision = 0;
    if (descriptor_ != nullptr) GetSecurityDescriptorControl(descriptor_, &control_, &revision);
  }
  ~Rights() { LocalFree(descriptor_); }
  Rights(const Rights&) = delete;
  Rights& operator=(const Rights&) = delete;

  PSID owner() const { return owner_; }
  bool is_protected() const { return (control_ & SE_DACL_PROTECTED) != 0; }
  // Whether some entry of the DACL grants the SID anything on the entry itself.
  bool grants(PSID sid) const {
    for (const ACE_HEADER* ace : entries()) {
      if (ace->AceType != ACCESS_ALLOWED_ACE_TYPE || (ace->AceFlags & INHERIT_ONLY_ACE) != 0) {
        continue;
      }
      const auto* allowed = reinterpret_cast<const ACCESS_ALLOWED_ACE*>(ace);
      if (allowed->Mask != 0 && EqualSid(const_cast<DWORD*>(&allowed->SidStart), sid)) return true;
    }
    return false;
  }
  // Whether the DACL holds entries and every one of them came from the folder above.
  bool all_inherited() const {
    const auto all = entries();
    for (const ACE_HEADER* ace : all) {
      if ((ace->AceFlags & INHERITED_ACE) == 0) return false;
    }
    return !all.empty();
  }
  // The whole descriptor as text, to tell whether it changed.
  std::wstring text() const {
    wchar_t* text = nullptr;
    if (descriptor_ == nullptr ||
        !ConvertSecurityDescriptorToStringSecurityDescriptorW(
            descriptor_, SDDL_REVISION_1, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
            &text, nullptr)) {
      return L"?";
    }
    std::wstring out(text);
    LocalFree(text);
    return out;
  }

 private:
  std::vector<const ACE_HEADER*> entries() const {
    std::vector<const ACE_HEADER*> out;
    for (DWORD i = 0; dacl_ != nullptr && i < dacl_->AceCount; ++i) {
      void* ace = nullptr;
      if (GetAce(dacl_, i, &ace)) out.push_back(static_cast<const ACE_HEADER*>(ace));
    }
    return out;
  }
  PSID owner_ = nullptr;
  PACL dacl_ = nullptr;
  PSECURITY_DESCRIPTOR descriptor_ = nullptr;
  SECURITY_DESCRIPTOR_CONTROL control_ = 0;
};

// Sets the DACL of the entry at the path from its text form ("D:(A;OICI;FA;;;WD)..."), with
// the folder's inherited entries below it or, protected, without them.
void set_rights(const fs::path& path, const std::wstring& dacl, bool protect) {
  const Descriptor descriptor(dacl);
  ASSERT_EQ(SetNamedSecurityInfoW(
                const_cast<wchar_t*>(path.c_str()), SE_FILE_OBJECT,
                DACL_SECURITY_INFORMATION | (protect ? PROTECTED_DACL_SECURITY_INFORMATION
                                                     : UNPROTECTED_DACL_SECURITY_INFORMATION),
                nullptr, nullptr, const_cast<ACL*>(descriptor.dacl()), nullptr),
            static_cast<DWORD>(ERROR_SUCCESS))
      << path;
}

SID everybody() {
  return SID{SID_REVISION, 1, SECURITY_WORLD_SID_AUTHORITY, {SECURITY_WORLD_RID}};
}

// Makes the empty folder at `link` a junction to `target` (a full path); false where the
// system cannot (Wine).
bool make_junction(const fs::path& link, const fs::path& target) {
  HANDLE folder = CreateFileW(link.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                              FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (folder == INVALID_HANDLE_VALUE) return false;
  // The target in the native form ("\??\C:\..."), from its full or extended-length path.
  std::wstring substitute = target.native();
  if (substitute.starts_with(L"\\\\?\\")) substitute.erase(0, 4);
  substitute.insert(0, L"\\??\\");
  const auto bytes = static_cast<WORD>(substitute.size() * sizeof(wchar_t));
  // The mount point's reparse data: tag, sizes, then the substitute name and an empty print
  // name, each ended by a null character.
  struct Header {
    DWORD tag;
    WORD data_length;
    WORD reserved;
    WORD substitute_offset;
    WORD substitute_length;
    WORD print_offset;
    WORD print_length;
  };
  std::vector<unsigned char> buffer(sizeof(Header) + bytes + 2 * sizeof(wchar_t), 0);
  Header header{IO_REPARSE_TAG_MOUNT_POINT,
                static_cast<WORD>(buffer.size() - 8),
                0,
                0,
                bytes,
                static_cast<WORD>(bytes + sizeof(wchar_t)),
                0};
  std::memcpy(buffer.data(), &header, sizeof header);
  std::memcpy(buffer.data() + sizeof header, substitute.data(), bytes);
  DWORD returned = 0;
  const bool made =
      DeviceIoControl(folder, FSCTL_SET_REPARSE_POINT, buffer.data(),
                      static_cast<DWORD>(buffer.size()), nullptr, 0, &returned, nullptr) != 0;
  CloseHandle(folder);
  return made && (GetFileAttributesW(link.c_str()) & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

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
  const std::wstring me = wide_sid_text(user.data());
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

// What 7-Zip writes in a staging folder made for the user alone, moved out into a folder whose
// rights let everybody read what is made in it.
class MovedOut : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder.make_folder("staging", true).ok());
    ASSERT_TRUE(folder.make_folder("shared", false).ok());
    set_rights(root / "shared", L"D:(A;OICI;FA;;;" + me + L")(A;OICI;0x1200a9;;;WD)", false);
  }
  // Moves the entries at the names from the staging folder to the shared one.
  void move_out(std::initializer_list<const char*> names) {
    const Folder staging = folder.open_folder("staging").value();
    const Folder shared = folder.open_folder("shared").value();
    for (const char* name : names) {
      ASSERT_TRUE(staging.move(name, shared, name, false).ok()) << name;
    }
  }

  const TempFolder root;
  const Folder folder = Folder::open(root.path()).value();
  std::vector<unsigned char> user = user_sid();
  const std::wstring me = wide_sid_text(user.data());
  SID all = everybody();
};

// Moved out, what took the staging folder's rights (the user's alone) keeps them until
// inherit_rights gives it those of its new folder.
TEST_F(MovedOut, TakesTheRightsOfItsNewFolder) {
  {
    const Folder staging = folder.open_folder("staging").value();
    ASSERT_TRUE(staging.write_new_file("file", "x").ok());
    ASSERT_TRUE(staging.make_folder("sub", false).ok());
    ASSERT_TRUE(staging.open_folder("sub").value().write_new_file("inner", "y").ok());
  }
  if (under_wine()) {
    // Wine passes no rights down: what is made takes its mode bits (readable by all). Here it
    // is given by hand the rights Windows passes down from the staging folder.
    for (const fs::path& path : {root / "staging" / "file", root / "staging" / "sub",
                                 root / "staging" / "sub" / "inner"}) {
      set_rights(path, L"D:(A;OICI;FA;;;" + me + L")", true);
    }
  }
  move_out({"file", "sub"});
  const fs::path placed[] = {root / "shared" / "file", root / "shared" / "sub",
                             root / "shared" / "sub" / "inner"};
  for (const fs::path& path : placed) {
    EXPECT_FALSE(Rights(path).grants(&all)) << "moved with the staging folder's rights: " << path;
  }

  const Folder shared = folder.open_folder("shared").value();
  EXPECT_TRUE(shared.inherit_rights("file").ok());
  EXPECT_TRUE(shared.inherit_rights("sub").ok());  // the folder and what is in it
  for (const fs::path& path : placed) {
    const Rights rights(path);
    EXPECT_TRUE(rights.grants(&all)) << path;
    EXPECT_TRUE(rights.grants(user.data())) << path;
    EXPECT_TRUE(EqualSid(rights.owner(), user.data())) << path;
    if (!under_wine()) {
      // Wine shows a DACL as mode bits: neither protection nor inheritance is seen there.
      EXPECT_FALSE(rights.is_protected()) << path;
      EXPECT_TRUE(rights.all_inherited()) << rights.text();
    }
  }
  EXPECT_FALSE(shared.inherit_rights("missing").ok());
}

// A junction below what is placed, or at the name itself, takes the new folder's rights for
// itself; what it leads to keeps its own.
TEST_F(MovedOut, PassesNoRightsThroughAJunction) {
  ASSERT_TRUE(folder.make_folder("elsewhere", false).ok());
  set_rights(root / "elsewhere", L"D:(A;OICI;FA;;;" + me + L")", true);
  ASSERT_TRUE(folder.open_folder("elsewhere").value().write_new_file("kept", "k").ok());
  {
    const Folder staging = folder.open_folder("staging").value();
    ASSERT_TRUE(staging.make_folder("sub", false).ok());
    ASSERT_TRUE(staging.make_folder("top", false).ok());
    ASSERT_TRUE(staging.open_folder("sub").value().make_folder("link", false).ok());
  }
  const fs::path target = folder.open_folder("elsewhere").value().resolved_path();
  if (!make_junction(root / "staging" / "sub" / "link", target) ||
      !make_junction(root / "staging" / "top", target)) {
    GTEST_SKIP() << "this system cannot make a junction";
  }
  const std::wstring before = Rights(root / "elsewhere").text();
  const std::wstring kept_before = Rights(root / "elsewhere" / "kept").text();
  move_out({"sub", "top"});
  const Folder shared = folder.open_folder("shared").value();
  EXPECT_TRUE(shared.inherit_rights("sub").ok());
  EXPECT_TRUE(shared.inherit_rights("top").ok());
  for (const fs::path& path :
       {root / "shared" / "sub", root / "shared" / "sub" / "link", root / "shared" / "top"}) {
    EXPECT_TRUE(Rights(path).grants(&all)) << path;
  }
  EXPECT_EQ(Rights(root / "elsewhere").text(), before);
  EXPECT_EQ(Rights(root / "elsewhere" / "kept").text(), kept_before);
}

// Where the folder passes nothing down, what is placed keeps the rights it came with: an empty
// DACL would shut everybody out, its owner included.
TEST_F(MovedOut, KeepsItsRightsWhereTheFolderPassesNothingDown) {
  if (under_wine()) GTEST_SKIP() << "Wine passes every folder's mode bits down";
  set_rights(root / "shared", L"D:P(A;;FA;;;" + me + L")", true);  // for the folder alone
  {
    const Folder staging = folder.open_folder("staging").value();
    ASSERT_TRUE(staging.write_new_file("file", "x").ok());
    ASSERT_TRUE(staging.make_folder("sub", false).ok());
  }
  move_out({"file", "sub"});
  const Folder shared = folder.open_folder("shared").value();
  for (const char* name : {"file", "sub"}) {
    EXPECT_TRUE(shared.inherit_rights(name).ok()) << name;
    EXPECT_TRUE(Rights(root / "shared" / name).grants(user.data())) << name;
  }
}
