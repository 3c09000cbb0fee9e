// The shell's names for the invoke interface, which the command layer owns
// (ipc/invoke.hpp): the reply channel, the request, and the handler the shell
// calls for every request meant for the application.
#pragma once

#include <ipc/invoke.hpp>

namespace velmorine::platform {

using Reply = ipc::Reply;
using InvokeRequest = ipc::InvokeRequest;
using InvokeHandler = ipc::RequestHandler;

}  // namespace velmorine::platform
