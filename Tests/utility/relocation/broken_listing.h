// A stand-in for readdir() in this test program: it can make the listing of one folder end
// with a read error, as a failing disk or a network volume does.
#pragma once

#include <string>

namespace qxtest {

// The next listing of the folder now at `folder` (followed by identity, so also after the
// folder was renamed) ends with a read error before its first entry; once.
void BreakNextListingOf(const std::string& folder);

// True once the armed listing was broken off.
bool ListingWasBroken();

}  // namespace qxtest
