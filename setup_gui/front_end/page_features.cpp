#include "front_end/page_features.h"

#include "front_end/favorites.h"
#include "front_end/host_bridge.h"
#include "front_end/page_builder.h"

namespace setup_gui {

namespace {

EFI_STATUS MarkFavorites(VOID *Page) { return HookMarkFavorites(Page); }

}  // namespace

VOID RegisterPageFeatures() {
  gBuildCustomPages = BuildCustomPages;
  gMarkFavorites = MarkFavorites;
}

VOID FreePageFeatures() {
  FreeFavorites();
  FreeCustomPages();
}

}  // namespace setup_gui
