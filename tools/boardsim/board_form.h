// The board's setup form as the simulated setup engine serves it: pages, questions and
// their variable stores, from one table of the board's settings.
#pragma once

#include <string>
#include <vector>

#include "easy_board.h"
#include "host/standins/setup_engine.h"

namespace boardsim {

// Index of the question the simulator's end-to-end check changes, its store and offset.
inline constexpr UINT16 kBoardFormFastBootOffset = 80;
// The store of the live readings (EasyBoard's "BoardLiveData", refreshed from the tuning
// hub's monitor), third after "Setup" and "ZELVEXSetup"; the monitor page shows them too.
inline constexpr UINT32 kBoardFormLiveStore = 2;
// The Main page (page index 0) and where the Security page's Asset Tag keeps its text
// ("ZELVEXSetup" bytes 40-71, 16 characters).
inline constexpr UINT32 kBoardFormMainPage = 0, kBoardFormAssetTagStore = 1;
inline constexpr UINT16 kBoardFormAssetTagOffset = 40;
inline constexpr UINT8 kBoardFormAssetTagSize = 32;

// Adds the stores ("Setup", "ZELVEXSetup"), the pages with their titles and the main menu,
// and every question of the board to the engine; the Main page's text rows show Facts.
void LoadBoardForm(host::SetupEngine &engine, const BoardFacts &facts);
// How many questions the form has.
size_t BoardFormQuestionCount();

// Where one question keeps its value.
struct BoardFormSlot {
  UINT32 store;  // 0 "Setup", 1 "ZELVEXSetup"
  UINT16 offset;
  UINT8 size;
  std::u16string prompt;
};
std::vector<BoardFormSlot> BoardFormStorage();
// Bytes of the two stores.
size_t BoardFormStoreSize(UINT32 store);
// A new board's values of the store: every question at its board default (numerics at
// least their minimum).
std::vector<uint8_t> BoardFormDefaults(UINT32 store);
// Sets every question of the form to its default (Defaults) or to the value last saved.
void LoadBoardFormValues(host::SetupEngine &engine, bool defaults);
// Writes the defaults as the stores' variables where a store has no variable yet.
void StoreBoardFormDefaults(EFI_RUNTIME_SERVICES *rt);

}  // namespace boardsim
