// What start-up needs of the local store (opening it, listing and inserting
// connections for command-line files) and of the connection registry
// (dropping a closed window's connection), over the application's own
// instances of both, which the command table shares.
#pragma once

#include <app/services.hpp>

#include <memory>

namespace velmorine::app_services {

std::shared_ptr<app::StartupServices> make_store_services();

}  // namespace velmorine::app_services
