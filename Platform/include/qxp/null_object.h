// The framework's null object: a value that stands for "nothing" where an absent value (nil)
// cannot be handed out, such as the answer of a key lookup that must give an object.
#pragma once

namespace qxp {

// Every null object is the same: all compare equal.
struct NSNull {
  bool operator==(const NSNull&) const { return true; }
  bool operator!=(const NSNull&) const { return false; }
};

}  // namespace qxp
