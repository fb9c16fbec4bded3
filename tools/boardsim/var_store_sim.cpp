#include "var_store_sim.h"

namespace boardsim {
namespace {
constexpr uint64_t kFchSmiWindow = 0xFED80200;  // SMI control: 0x29B, 0x2B2
constexpr uint64_t kFchSmiWindowLength = 0x100;
}  // namespace

VarStoreSim::VarStoreSim(host::Machine &machine) : board_(machine) {
  smi_window_ = std::make_unique<host::FchRegisterWindow>(machine, kFchSmiWindow, kFchSmiWindowLength);
  smi_window_->Map();
}

}  // namespace boardsim
