// The setup program's own string package list as built from its text files: the string
// table reads every language from it, and the host image loader installs it on the setup
// program's image handle (and takes it away again) as the firmware does with the PE image's
// HII resource.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "host/boot.h"
#include "host/images.h"
#include "host/protocols.h"
#include "own_strings_fixture.h"
#include "strings/own_string_package.h"
#include "toolkit/hii_package_walk.h"
#include "toolkit/own_strings.h"
#include "uefi/hii.h"

namespace setup_gui_test {
namespace {

using namespace setup_gui;

std::u16string Text(const CHAR16 *s) { return s == nullptr ? u"<null>" : std::u16string((const char16_t *)s); }

class OwnStringPackage : public testing::Test {
 protected:
  void SetUp() override {
    boot_ = std::make_unique<host::Boot>(machine_);
    boot_->BindLibrary();
  }
  void TearDown() override {
    ReleaseOwnStrings();
    boot_.reset();
  }
  EFI_BOOT_SERVICES *bs() { return boot_->BootServices(); }

  host::Machine machine_;
  std::unique_ptr<host::Boot> boot_;
  host::SetupEngine engine_;
};

// Each language of the board answers its own texts, Yes (16) and No (15) included, and a
// language without a package answers English.
TEST_F(OwnStringPackage, EveryLanguageAnswersItsOwnTexts) {
  BindOwnStringLanguages(engine_, {{"en-US", u"en-US", u"English"},
                                   {"de-DE", u"de-DE", u"Deutsch"},
                                   {"fr-FR", u"fr-FR", u"Fran\u00e7ais"},
                                   {"es-ES", u"es-ES", u"Espa\u00f1ol"},
                                   {"it-IT", u"it-IT", u"Italiano"}});
  ASSERT_EQ(LoadStringTableFromList(gOwnStringPackageList, gOwnStringPackageListSize), EFI_SUCCESS);
  ASSERT_EQ(StringTableRows(), 5);
  EXPECT_EQ(StringTableEnglishRow(), 0);
  struct CASE {
    UINT16 Id;
    const char16_t *Texts[5];
  };
  const CASE Cases[] = {
      {0x01, {u"English", u"Deutsch", u"Fran\u00e7ais", u"Espa\u00f1ol", u"English"}},
      {0x10, {u"Yes", u"Ja", u"Oui", u"S\u00ed", u"Yes"}},
      {0x0F, {u"No", u"Nein", u"Non", u"No", u"No"}},
      {0x41, {u"Boot Sequence", u"Bootreihenfolge", u"Ordre de d\u00e9marrage", u"Orden de arranque", u"Boot Sequence"}},
      {0x5F, {u"Back", u"Zur\u00fcck", u"Retour", u"Atr\u00e1s", u"Back"}},
      {0x3F,
       {u"Shift+\u2191, Shift+\u2193 to Move Selected Drive", u"Umschalt+\u2191, Umschalt+\u2193 verschiebt das gew\u00e4hlte Laufwerk",
        u"Maj+\u2191, Maj+\u2193 pour d\u00e9placer le lecteur choisi", u"May\u00fas+\u2191, May\u00fas+\u2193 para mover la unidad elegida",
        u"Shift+\u2191, Shift+\u2193 to Move Selected Drive"}},
      {0x27,
       {u"Saved successfully.\r\n\r\nIt can survive BIOS updating.",
        u"Erfolgreich gespeichert.\r\n\r\nEs bleibt auch nach einem BIOS-Update erhalten.",
        u"Enregistr\u00e9 avec succ\u00e8s.\r\n\r\nIl est conserv\u00e9 lors des mises \u00e0 jour du BIOS.",
        u"Guardado correctamente.\r\n\r\nSe conserva tras actualizar la BIOS.",
        u"Saved successfully.\r\n\r\nIt can survive BIOS updating."}},
      {0x4C, {u"Korvo Manager ", u"Korvo Manager ", u"Korvo Manager ", u"Korvo Manager ", u"Korvo Manager "}},
  };
  for (const CASE &Case : Cases) {
    for (INT32 Language = 0; Language < 5; Language++) {
      EXPECT_EQ(Text(LookupLocalString(Case.Id, Language)), std::u16string(Case.Texts[Language]))
          << "id 0x" << std::hex << Case.Id << " language " << Language;
      CHAR16 Out[128];
      ASSERT_EQ(GetStringInLanguage(Language, GUI_OWN_STRING_BASE | Case.Id, Out, 128), EFI_SUCCESS);
      EXPECT_EQ(Text(Out), std::u16string(Case.Texts[Language]));
    }
  }
  // Ids the files do not name are absent in every row (and GetLocalString's last resort).
  EXPECT_EQ(LookupLocalString(0x04, 1), nullptr);
  EXPECT_EQ(Text(GetLocalString(0x04)), u"?????");
  // The current language is German.
  engine_.SetValue(SETUP_VALUE_LANGUAGE_INDEX, 1);
  ResetCurrentLanguageIndex();
  EXPECT_EQ(Text(GetLocalString(0x33)), u"Sind Sie sicher?");
}

TEST_F(OwnStringPackage, TheHostLoaderInstallsTheListOnTheSetupImageAndRemovesItAtUnload) {
  EFI_HANDLE Image = nullptr;
  ASSERT_EQ(boot_->Images().Load(host::HostImages::ImagePath("SetupGui"), &Image), EFI_SUCCESS);
  VOID *List = nullptr;
  ASSERT_EQ(bs()->HandleProtocol(Image, (EFI_GUID *)&gEfiHiiPackageListProtocolGuid, &List), EFI_SUCCESS);
  ASSERT_NE(List, nullptr);
  // The image's own copy of the list, inside its mapping.
  uintptr_t Lo = 0, Hi = 0;
  ASSERT_TRUE(boot_->Images().Range(Image, &Lo, &Hi));
  EXPECT_GE((uintptr_t)List, Lo);
  EXPECT_LT((uintptr_t)List, Hi);
  ASSERT_EQ(PackageListLength(List, gOwnStringPackageListSize), gOwnStringPackageListSize);
  EXPECT_EQ(std::memcmp(List, gOwnStringPackageList, gOwnStringPackageListSize), 0);
  // The string walk finds German in it.
  struct FOUND {
    UINT32 Id;
    std::u16string Text;
  } Found = {0x10, u""};
  auto Visit = [](VOID *Context, UINT32 Id, const UINT8 *Bytes, UINTN Chars) {
    FOUND *F = (FOUND *)Context;
    if (Id == F->Id) {
      F->Text.resize(Chars);
      std::memcpy(F->Text.data(), Bytes, Chars * sizeof(char16_t));
    }
  };
  EXPECT_EQ(WalkStringPackage(List, gOwnStringPackageListSize, "de-DE", Visit, &Found), EFI_SUCCESS);
  EXPECT_EQ(Found.Text, u"Ja");

  ASSERT_EQ(bs()->UnloadImage(Image), EFI_SUCCESS);
  EXPECT_TRUE(boot_->Images().LastLeftovers().empty());
  EXPECT_FALSE(boot_->Images().IsImage(Image));
  UINTN Count = 0;
  EFI_HANDLE *Handles = nullptr;
  EXPECT_EQ(bs()->LocateHandleBuffer(ByProtocol, (EFI_GUID *)&gEfiHiiPackageListProtocolGuid, nullptr, &Count, &Handles),
            EFI_NOT_FOUND);
}

// An image without a package list gets no protocol, and neither does one whose list's
// length runs past the image (it still loads).
TEST_F(OwnStringPackage, AnImageWithoutAWholeListGetsNone) {
  for (const char *name : {"host_test_installs", "host_test_bad_hii"}) {
    SCOPED_TRACE(name);
    EFI_HANDLE Image = nullptr;
    ASSERT_EQ(boot_->Images().Load(host::HostImages::ImagePath(name), &Image), EFI_SUCCESS);
    VOID *List = nullptr;
    EXPECT_EQ(bs()->HandleProtocol(Image, (EFI_GUID *)&gEfiHiiPackageListProtocolGuid, &List), EFI_UNSUPPORTED);
    ASSERT_EQ(bs()->UnloadImage(Image), EFI_SUCCESS);
    EXPECT_TRUE(boot_->Images().LastLeftovers().empty());
  }
}

}  // namespace
}  // namespace setup_gui_test
