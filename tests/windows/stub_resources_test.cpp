// What stub.exe carries besides code: MainWndProc and StubFileWrite
// exported by their plain names, icon group 108 (one 32 x 32 image in 16
// colours with its mask, as icon 1) and the version block (1.0.0.0, one
// string table "040904E4" of fixed-width slots filled with "X", no
// translation table), all in US English. Read back from the built file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "support/win32_process.h"

namespace {

// Reads stub.exe back in two ways: as raw bytes, walking the PE headers to the export directory's
// name table, and as a module loaded as a data file, whose US English resources the fixture's
// Resource helper copies out. The icon test checks the group directory and its single entry
// against the icon image's header, mask and size, then has the system build an icon from that
// image. The version tests parse the version block into a tree of nodes with ParseNode and check
// each slot's text and filler. They then ask the version API for the same text and for the lack of
// a translation. Each test loads its own module in SetUp and frees it in TearDown.
const WORD kLangUsEnglish = MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US);

// A file that cannot be opened gives an empty vector, which ExportedNames answers with no names.
std::vector<BYTE> ReadFileBytes(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<BYTE>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The names in the export directory of a PE file image held in memory.
std::vector<std::string> ExportedNames(const std::vector<BYTE> &file) {
  std::vector<std::string> names;
  if (file.size() < sizeof(IMAGE_DOS_HEADER)) return names;
  const IMAGE_DOS_HEADER *lpdos = reinterpret_cast<const IMAGE_DOS_HEADER *>(file.data());
  // e_lfanew is the file offset of the NT headers, which are read here with the 32-bit layout.
  const IMAGE_NT_HEADERS32 *lpnt = reinterpret_cast<const IMAGE_NT_HEADERS32 *>(file.data() + lpdos->e_lfanew);
  const IMAGE_DATA_DIRECTORY &dir = lpnt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];
  if (dir.VirtualAddress == 0) return names;
  const IMAGE_SECTION_HEADER *lpsec = IMAGE_FIRST_SECTION(lpnt);
  // Turns an RVA into a pointer into the file bytes by finding the section whose virtual range
  // holds it; e.g. RVA 0x2010 in a section at 0x2000 whose raw data starts at 0x600 maps to file
  // byte 0x610. Gives null when no section holds it.
  auto at = [&](DWORD rva) -> const BYTE * {
    for (WORD i = 0; i < lpnt->FileHeader.NumberOfSections; ++i) {
      if (rva >= lpsec[i].VirtualAddress && rva < lpsec[i].VirtualAddress + lpsec[i].Misc.VirtualSize) {
        return file.data() + lpsec[i].PointerToRawData + (rva - lpsec[i].VirtualAddress);
      }
    }
    return nullptr;
  };
  const IMAGE_EXPORT_DIRECTORY *lpexp = reinterpret_cast<const IMAGE_EXPORT_DIRECTORY *>(at(dir.VirtualAddress));
  if (lpexp == nullptr) return names;
  const DWORD *lprvaNames = reinterpret_cast<const DWORD *>(at(lpexp->AddressOfNames));
  // Each entry of the name table is itself the RVA of a NUL-terminated name, so it goes through at
  // again.
  for (DWORD i = 0; i < lpexp->NumberOfNames; ++i) names.push_back(reinterpret_cast<const char *>(at(lprvaNames[i])));
  return names;
}

class StubResources : public ::testing::Test {
 protected:
  void SetUp() override {
    // Loaded as a data file, so its resources can be read without running any of the stub's code.
    hmod_ = LoadLibraryExA(testwin::StubExePath().c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(hmod_, nullptr) << testwin::StubExePath();
  }
  void TearDown() override {
    if (hmod_ != nullptr) FreeLibrary(hmod_);
  }

  // A resource's bytes, empty when it is not there in US English.
  std::vector<BYTE> Resource(LPCSTR lpszType, WORD wId) {
    HRSRC hrsrc = FindResourceExA(hmod_, lpszType, MAKEINTRESOURCEA(wId), kLangUsEnglish);
    if (hrsrc == nullptr) return {};
    // The bytes are copied out so that the vector stays valid after TearDown frees the module.
    const BYTE *lpb = static_cast<const BYTE *>(LockResource(LoadResource(hmod_, hrsrc)));
    return std::vector<BYTE>(lpb, lpb + SizeofResource(hmod_, hrsrc));
  }

  HMODULE hmod_ = nullptr;
};

TEST_F(StubResources, ExportsExactlyTheWindowProcedureAndTheWriteServiceByTheirPlainNames) {
  std::vector<std::string> names = ExportedNames(ReadFileBytes(testwin::StubExePath()));
  // Sorted so that the comparison does not depend on the order of the export table.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"MainWndProc", "StubFileWrite"}));
}

#pragma pack(push, 2)
// Packed to 2 bytes, so an entry takes 14 bytes and follows the 6-byte directory header of three
// WORDs.
struct GroupIconEntry {
  BYTE bWidth, bHeight, bColorCount, bReserved;
  WORD wPlanes, wBitCount;
  DWORD dwBytesInRes;
  WORD nId;
};
#pragma pack(pop)

TEST_F(StubResources, IconGroup108HoldsOne32By32SixteenColourImageWithItsMaskAsIcon1) {
  std::vector<BYTE> group = Resource(RT_GROUP_ICON, 108);
  // 6 header bytes plus one 14-byte entry, so the group holds exactly one image.
  ASSERT_EQ(group.size(), 6 + sizeof(GroupIconEntry));
  const WORD *lpwDir = reinterpret_cast<const WORD *>(group.data());
  EXPECT_EQ(lpwDir[0], 0);  // reserved
  EXPECT_EQ(lpwDir[1], 1);  // icons
  EXPECT_EQ(lpwDir[2], 1);  // one image
  const GroupIconEntry *lpe = reinterpret_cast<const GroupIconEntry *>(group.data() + 6);
  EXPECT_EQ(lpe->bWidth, 32);
  EXPECT_EQ(lpe->bHeight, 32);
  EXPECT_EQ(lpe->bColorCount, 16);
  EXPECT_EQ(lpe->wPlanes, 1);
  EXPECT_EQ(lpe->wBitCount, 4);
  EXPECT_EQ(lpe->nId, 1);

  std::vector<BYTE> image = Resource(RT_ICON, 1);
  // At 4 bits a pixel, the colour part is 32 * 32 / 2 = 512 bytes; each 1-bit mask row takes 4
  // bytes, and 32 rows make 128 bytes.
  const DWORD cbXor = 32 * 32 / 2, cbAnd = 32 * 4;
  // 40 header bytes + 64 for 16 colour quads + 512 + 128 = 744 bytes.
  ASSERT_EQ(image.size(), 40 + 16 * 4 + cbXor + cbAnd);
  EXPECT_EQ(lpe->dwBytesInRes, image.size());
  const BITMAPINFOHEADER *lpbi = reinterpret_cast<const BITMAPINFOHEADER *>(image.data());
  EXPECT_EQ(lpbi->biSize, 40u);
  EXPECT_EQ(lpbi->biWidth, 32);
  // An icon image's height counts the colour rows and the mask rows together.
  EXPECT_EQ(lpbi->biHeight, 64) << "image and mask";
  EXPECT_EQ(lpbi->biBitCount, 4);
  // The mask has see-through corners and an opaque middle.
  const BYTE *lpMask = image.data() + 40 + 64 + cbXor;
  // Mask rows run bottom-up, so byte 0's top bit is the bottom-left pixel; byte 16 * 4 + 2 lies in
  // row 16, and its top bit is pixel 16 of that row.
  EXPECT_EQ(lpMask[0] & 0x80, 0x80) << "bottom-left corner shows through";
  EXPECT_EQ(lpMask[16 * 4 + 2] & 0x80, 0) << "the middle is drawn";

  // TRUE asks for an icon rather than a cursor; 0x30000 is the resource format version that the
  // call expects.
  HICON hicon = CreateIconFromResourceEx(image.data(), static_cast<DWORD>(image.size()), TRUE, 0x30000, 32, 32, 0);
  ASSERT_NE(hicon, nullptr);
  ICONINFO ii = {};
  ASSERT_TRUE(GetIconInfo(hicon, &ii));
  EXPECT_NE(ii.hbmMask, nullptr);
  // GetIconInfo hands back copies of both bitmaps, which the caller deletes.
  DeleteObject(ii.hbmMask);
  DeleteObject(ii.hbmColor);
  DestroyIcon(hicon);
}

// One node of a version block: key, value and children.
struct VersionNode {
  WORD wValueLength = 0, wType = 0;
  std::wstring key;
  std::vector<BYTE> value;
  std::vector<VersionNode> children;
};

// Rounds up to a multiple of 4: 6 becomes 8, and 8 stays 8.
size_t Align4(size_t o) { return (o + 3) & ~size_t(3); }

// Each node is a WORD total length, a WORD value length, a WORD type and a NUL-terminated UTF-16
// key, padded to 4 bytes; then comes the value, padded, and then children until the total length
// is used up. *lpoEnd gets the aligned end, so the caller's loop goes on at the next sibling.
VersionNode ParseNode(const std::vector<BYTE> &b, size_t o, size_t *lpoEnd) {
  VersionNode n;
  const WORD *lpw = reinterpret_cast<const WORD *>(b.data() + o);
  size_t oEnd = o + lpw[0];
  n.wValueLength = lpw[1];
  n.wType = lpw[2];
  size_t p = o + 6;
  for (; *reinterpret_cast<const WCHAR *>(b.data() + p) != 0; p += 2) {
    n.key += static_cast<wchar_t>(*reinterpret_cast<const WCHAR *>(b.data() + p));
  }
  p = Align4(p + 2);
  // Type 1 is text, whose length counts WCHARs, so the byte count is doubled: a 16-character
  // FileVersion value takes 32 bytes.
  size_t cbValue = n.wType == 1 ? 2u * n.wValueLength : n.wValueLength;
  n.value.assign(b.begin() + p, b.begin() + p + cbValue);
  p = Align4(p + cbValue);
  while (p < oEnd) n.children.push_back(ParseNode(b, p, &p));
  *lpoEnd = Align4(oEnd);
  return n;
}

// Widens each byte on its own, which is enough for the ASCII key names used here.
std::wstring Wide(const char *lpsz) { return std::wstring(lpsz, lpsz + strlen(lpsz)); }

TEST_F(StubResources, VersionBlockIs1000WithFixedWidthSlotsAndNoTranslationTable) {
  std::vector<BYTE> block = Resource(RT_VERSION, 1);
  ASSERT_GT(block.size(), 100u);
  size_t oEnd = 0;
  VersionNode root = ParseNode(block, 0, &oEnd);
  EXPECT_EQ(root.key, L"VS_VERSION_INFO");
  ASSERT_EQ(root.value.size(), sizeof(VS_FIXEDFILEINFO));
  const VS_FIXEDFILEINFO *lpffi = reinterpret_cast<const VS_FIXEDFILEINFO *>(root.value.data());
  // The fixed signature of VS_FIXEDFILEINFO; each MS word holds the major version in its high half
  // and the minor in its low half, so 0x00010000 is 1.0.
  EXPECT_EQ(lpffi->dwSignature, 0xFEEF04BDu);
  EXPECT_EQ(lpffi->dwFileVersionMS, 0x00010000u);
  EXPECT_EQ(lpffi->dwFileVersionLS, 0u);
  EXPECT_EQ(lpffi->dwProductVersionMS, 0x00010000u);
  EXPECT_EQ(lpffi->dwProductVersionLS, 0u);

  ASSERT_EQ(root.children.size(), 1u) << "no VarFileInfo";
  const VersionNode &info = root.children[0];
  EXPECT_EQ(info.key, L"StringFileInfo");
  ASSERT_EQ(info.children.size(), 1u);
  const VersionNode &table = info.children[0];
  EXPECT_EQ(table.key, L"040904E4");

  const struct {
    const char *lpszName;
    size_t cchSlot;  // characters before the closing NUL
  } kSlots[] = {{"CompanyName", 43}, {"FileDescription", 43}, {"FileVersion", 15}, {"LegalCopyright", 43}};
  ASSERT_EQ(table.children.size(), 4u);
  for (size_t i = 0; i < 4; ++i) {
    const VersionNode &s = table.children[i];
    EXPECT_EQ(s.key, Wide(kSlots[i].lpszName));
    // wValueLength counts the closing NUL too, hence the + 1.
    ASSERT_EQ(s.wValueLength, kSlots[i].cchSlot + 1) << kSlots[i].lpszName;
    std::wstring chars(reinterpret_cast<const wchar_t *>(s.value.data()), s.wValueLength);
    // find gives npos when the value holds no NUL, and the ASSERT_LT below then fails.
    size_t cchText = chars.find(L'\0');
    ASSERT_GT(cchText, 0u) << kSlots[i].lpszName << ": a text, then its NUL";
    ASSERT_LT(cchText, kSlots[i].cchSlot) << kSlots[i].lpszName;
    // For FileVersion, "1.0" gives cchText 3, so characters 4 to 14 must be 'X' and character 15
    // the closing NUL.
    EXPECT_EQ(chars.substr(cchText + 1, kSlots[i].cchSlot - cchText - 1),
              std::wstring(kSlots[i].cchSlot - cchText - 1, L'X'))
        << kSlots[i].lpszName << ": filler up to the slot's end";
    EXPECT_EQ(chars[kSlots[i].cchSlot], L'\0') << kSlots[i].lpszName << ": the closing NUL";
    if (i == 2) {
      EXPECT_EQ(chars.substr(0, cchText), L"1.0");
    }
  }
}

TEST_F(StubResources, VersionQueriesSeeTheTextsAndNoTranslation) {
  std::string path = testwin::StubExePath();
  DWORD dwHandle = 0;
  DWORD cb = GetFileVersionInfoSizeA(path.c_str(), &dwHandle);
  ASSERT_GT(cb, 0u);
  std::vector<BYTE> info(cb);
  ASSERT_TRUE(GetFileVersionInfoA(path.c_str(), 0, cb, info.data()));
  LPVOID lpv = nullptr;
  UINT cbValue = 0;
  ASSERT_TRUE(VerQueryValueA(info.data(), "\\StringFileInfo\\040904E4\\FileVersion", &lpv, &cbValue));
  EXPECT_STREQ(static_cast<const char *>(lpv), "1.0");
  // The block has no VarFileInfo child, so the translation query finds nothing.
  EXPECT_FALSE(VerQueryValueA(info.data(), "\\VarFileInfo\\Translation", &lpv, &cbValue));
}

}  // namespace
