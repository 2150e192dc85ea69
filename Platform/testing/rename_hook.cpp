// Test control: a hook in front of the platform's no-replace rename.
#include "qxp_testing/rename_hook.h"

#include "../linux/files_state.h"

namespace qxp::testing {

RenameHook::RenameHook(Hook hook) { internal::SetRenameHook(std::move(hook)); }

RenameHook::~RenameHook() { internal::SetRenameHook(nullptr); }

}  // namespace qxp::testing
