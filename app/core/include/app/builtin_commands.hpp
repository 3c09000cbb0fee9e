// The commands whose bodies live in the shell itself (the theme), answered in
// front of the application's command table; everything else goes on to
// `next`. Lets the desktop executable run before the full table is linked.
#pragma once

#include <app/app.hpp>
#include <platform/invoke.hpp>

#include <memory>

namespace velmorine::app {

std::shared_ptr<platform::InvokeHandler> make_builtin_commands(App& app, std::shared_ptr<platform::InvokeHandler> next);

}  // namespace velmorine::app
