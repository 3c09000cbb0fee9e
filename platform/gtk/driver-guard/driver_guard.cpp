// Loaded into a WebKitWebDriver with LD_PRELOAD (the desktop lane does): every
// TCP port the driver listens on then serves only the driver's own user,
// through the same accept check as the application's automation ports
// (../src/accept_guard.cpp). A driver starts whatever browser binary a
// session asks for, as its own user, so one that another user can reach
// lends that user the owner's account.
#include "automation_guard.hpp"

#include <cstdlib>

namespace {

__attribute__((constructor)) void guard_this_driver() {
  velmorine::platform_gtk::guard_every_listener();
  // Only the driver: the browsers it starts check their own ports.
  ::unsetenv("LD_PRELOAD");
}

}  // namespace
