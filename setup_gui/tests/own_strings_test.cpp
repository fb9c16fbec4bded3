// The own string table: rows per engine language, fallbacks to "en-US" and to built-in
// texts, row lengths, engine ids through the right HII handle and language.
#include "toolkit/own_strings.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "host/boot.h"
#include "host/standins/hii_package_builder.h"
#include "host/standins/setup_engine.h"
#include "library/memory_allocation.h"
#include "own_strings_fixture.h"
#include "toolkit/host_services.h"

namespace setup_gui_test {
namespace {

using namespace setup_gui;
using host::BuildPackageList;
using host::StringPackageBuilder;

// A null pointer becomes a visible marker, since a string cannot be constructed from null; this
// also keeps a missing text distinct from an empty one.
std::u16string Text(const CHAR16 *s) { return s == nullptr ? u"<null>" : std::u16string((const char16_t *)s); }

class OwnStrings : public testing::Test {
 protected:
  void SetUp() override {
    boot_ = std::make_unique<host::Boot>(machine_);
    boot_->BindLibrary();
    // Rows follow this order: 0 is German and current, 1 is English, and 2 is French, which has
    // neither a package nor a display name.
    BindOwnStringLanguages(engine_, {{"de-DE", u"de", u"Deutsch"},
                                     {"en-US", u"en", u"English (US)"},
                                     {"fr-FR", u"fr", u""}});
  }
  void TearDown() override {
    ReleaseOwnStrings();
    boot_.reset();
  }
  // English: 300 strings "e<n>", 16 = "Yes!"; German: 20 strings "d<n>" without 16 and 17.
  std::vector<uint8_t> Packages(bool with_english = true) {
    StringPackageBuilder en("en-US");
    for (int i = 1; i <= 300; i++) {
      // Only the last digit of the number is kept, so id 18 reads "e8" and id 300 reads "e0".
      en.String(i == 16 ? u"Yes!" : u"e" + std::u16string(1, (char16_t)(u'0' + i % 10)));
    }
    StringPackageBuilder de("de-DE");
    for (int i = 1; i <= 15; i++) de.String(u"d");
    // Ids count up from 1: the loop fills 1 to 15, the skip passes over 16 and 17, and the last
    // text gets id 18.
    de.Skip2(2).String(u"d18").End();
    std::vector<std::vector<uint8_t>> packages = {de.Build()};
    if (with_english) packages.push_back(en.End().Build());
    return BuildPackageList(packages);
  }

  host::Machine machine_;
  std::unique_ptr<host::Boot> boot_;
  host::SetupEngine engine_;
};

TEST_F(OwnStrings, RowsFallBackToEnglishThenToBuiltInTexts) {
  auto list = Packages();
  ASSERT_EQ(LoadStringTableFromList(list.data(), list.size()), EFI_SUCCESS);
  EXPECT_EQ(StringTableRows(), 3);
  EXPECT_EQ(StringTableEnglishRow(), 1);
  // German came first with 18 ids: 256; English 300 strings: 512; French starts at 512.
  EXPECT_EQ(StringTableRowLength(0), 256u);
  EXPECT_EQ(StringTableRowLength(1), 512u);
  EXPECT_EQ(StringTableRowLength(2), 512u);
  EXPECT_EQ(Text(LookupLocalString(18, 0)), u"d18");
  EXPECT_EQ(Text(LookupLocalString(16, 0)), u"Yes!");  // German lacks 16
  EXPECT_EQ(Text(LookupLocalString(16, 2)), u"Yes!");  // French has no package
  EXPECT_EQ(LookupLocalString(600, 1), nullptr);      // beyond the 512 entries
  EXPECT_EQ(LookupLocalString(0, 1), nullptr);        // entry 0 is no text

  CHAR16 out[8];
  ASSERT_EQ(GetString(GUI_OWN_STRING_BASE | 16, out, 8), EFI_SUCCESS);
  EXPECT_EQ(Text(out), u"Yes!");
  ASSERT_EQ(GetString(GUI_OWN_STRING_BASE | 0, out, 8), EFI_SUCCESS);
  EXPECT_EQ(Text(out), u"");
  // An own id without any text still succeeds and gives an empty string, where GetLocalString
  // would answer question marks.
  ASSERT_EQ(GetString(GUI_OWN_STRING_BASE | 999, out, 8), EFI_SUCCESS);
  EXPECT_EQ(Text(out), u"");
  // The size counts the terminator, so 3 leaves room for two characters; with 0 not even the
  // terminator fits, and the call is refused.
  ASSERT_EQ(GetString(GUI_OWN_STRING_BASE | 18, out, 3), EFI_SUCCESS);
  EXPECT_EQ(Text(out), u"d1");  // cut to the buffer and terminated
  EXPECT_EQ(GetString(GUI_OWN_STRING_BASE | 18, out, 0), EFI_INVALID_PARAMETER);
  EXPECT_EQ(Text(GetLanguageDisplayName()), u"Deutsch");
}

TEST_F(OwnStrings, WithoutEnglishTheBuiltInTextsAnswer) {
  auto list = Packages(false);
  ASSERT_EQ(LoadStringTableFromList(list.data(), list.size()), EFI_SUCCESS);
  // German skips 16 and no English package was loaded, so the built-in text is the last one left;
  // 17 has no built-in text either.
  EXPECT_EQ(Text(GetLocalString(16)), u"Yes");
  EXPECT_EQ(Text(GetLocalString(15)), u"d");  // German has 15
  EXPECT_EQ(Text(GetLocalString(17)), u"?????");
  engine_.SetValue(SETUP_VALUE_LANGUAGE_INDEX, 1);
  // These tests reset the index after each change of the engine's language value, so that the next
  // lookup uses the new one.
  ResetCurrentLanguageIndex();
  EXPECT_EQ(Text(GetLocalString(15)), u"No");  // the English row is empty
  // Only Yes and No are built in: the date and time labels and the password titles come
  // from the package alone.
  for (UINT16 id : {5, 6, 7, 8, 0x31, 0x32}) EXPECT_EQ(Text(GetLocalString(id)), u"?????") << id;
  CHAR16 out[8];
  ASSERT_EQ(GetString(GUI_OWN_STRING_BASE | 15, out, 8), EFI_SUCCESS);
  EXPECT_EQ(Text(out), u"No");
  ASSERT_EQ(GetString(GUI_OWN_STRING_BASE | 5, out, 8), EFI_SUCCESS);
  EXPECT_EQ(Text(out), u"");
}

TEST_F(OwnStrings, LanguageIndexOutsideTheListLooksInEnglishOnly) {
  auto list = Packages();
  ASSERT_EQ(LoadStringTableFromList(list.data(), list.size()), EFI_SUCCESS);
  // The list has three languages, so 3 is the first index past its end; -1 and the largest INT32
  // cover the extremes.
  for (INT32 index : {-1, 3, 7, 0x7FFFFFFF}) {
    SCOPED_TRACE(index);
    EXPECT_EQ(Text(LookupLocalString(16, index)), u"Yes!");
    EXPECT_EQ(Text(LookupLocalString(18, index)), u"e8");  // not the German d18
    // The cast through INTN extends the sign, so -1 reaches the engine as a UINTN with all bits
    // set.
    engine_.SetValue(SETUP_VALUE_LANGUAGE_INDEX, (UINTN)(INTN)index);
    ResetCurrentLanguageIndex();
    // This is a fixed name and not the engine's entry for English, which reads "English (US)".
    EXPECT_EQ(Text(GetLanguageDisplayName()), u"English");
  }
  engine_.SetValue(SETUP_VALUE_LANGUAGE_INDEX, 2);  // an empty display name
  ResetCurrentLanguageIndex();
  EXPECT_EQ(Text(GetLanguageDisplayName()), u"English");
}

TEST_F(OwnStrings, EngineIdsUseTheirHandleAndTheCurrentLanguage) {
  // An empty list loads successfully but brings no own texts, which is why own id 16 gives the
  // built-in "Yes" further down.
  ASSERT_EQ(LoadStringTableFromList(nullptr, 0), EFI_SUCCESS);
  engine_.SetString(engine_.SecondHiiHandle(), 5, "de-DE", u"zweiter");
  engine_.SetString(engine_.MainHiiHandle(), 0x1234, "de-DE", u"erster");
  // A decoy: 0x8005 must be looked up as id 5 on the second handle, with the top bit removed, and
  // not as 0x8005 on the main one.
  engine_.SetString(engine_.MainHiiHandle(), 0x8005, "de-DE", u"wrong handle");
  CHAR16 out[16];
  ASSERT_EQ(GetString(0x8005, out, 16), EFI_SUCCESS);
  EXPECT_EQ(Text(out), u"zweiter");
  ASSERT_EQ(GetString(0x1234, out, 16), EFI_SUCCESS);
  EXPECT_EQ(Text(out), u"erster");
  ASSERT_EQ(GetStringInLanguage(1, 0x1234, out, 16), EFI_SUCCESS);
  EXPECT_EQ(Text(out), u"");  // no English text in the engine
  // The result is empty either way, so the recorded request is what proves which language was
  // asked for.
  EXPECT_EQ(engine_.StringRequests().back(), "en-US");
  ASSERT_EQ(GetStringInLanguage(9, 0x1234, out, 16), EFI_SUCCESS);
  EXPECT_EQ(engine_.StringRequests().back(), "en-US");  // outside the list

  // The reference may be an engine id, an own id with its base, or a pointer to text. Each gives a
  // new copy that the caller releases with FreePool; reference 0 gives null.
  CHAR16 *copy = DuplicateTextRef(0x8005);
  EXPECT_EQ(Text(copy), u"zweiter");
  FreePool(copy);
  copy = DuplicateTextRef(GUI_OWN_STRING_BASE | 16);
  EXPECT_EQ(Text(copy), u"Yes");
  FreePool(copy);
  const CHAR16 literal[] = u"literal";
  copy = DuplicateTextRef((GUI_TEXT_REF)(UINTN)literal);
  EXPECT_EQ(Text(copy), u"literal");
  EXPECT_NE(copy, literal);
  FreePool(copy);
  EXPECT_EQ(DuplicateTextRef(0), nullptr);
}

TEST_F(OwnStrings, NoEngineLeavesAnEmptyTable) {
  // SetUp has already bound the engine, so it is taken away here before the load. Even a valid
  // list then succeeds with no rows, and only the built-in texts answer.
  gHostServices = nullptr;
  auto list = Packages();
  ASSERT_EQ(LoadStringTableFromList(list.data(), list.size()), EFI_SUCCESS);
  EXPECT_EQ(StringTableRows(), 0);
  EXPECT_EQ(Text(GetLocalString(16)), u"Yes");
  // The buffer starts with a character in it, so the empty result shows that GetString wrote the
  // terminator itself.
  CHAR16 out[4] = {'x', 0};
  EXPECT_EQ(GetString(0x1234, out, 4), EFI_SUCCESS);
  EXPECT_EQ(Text(out), u"");
}

}  // namespace
}  // namespace setup_gui_test
