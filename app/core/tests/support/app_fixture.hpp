// A running application on the recording shell, with its data directory in a
// fresh temporary folder.
#pragma once

#include <app/app.hpp>
#include <app/memory_services.hpp>
#include <platform_fake/fake_shell.hpp>
#include <test_support/peers.hpp>

#include <filesystem>
#include <memory>

namespace velmorine::app::testing {

// The process-wide data directory every test of this executable uses.
const std::filesystem::path& test_data_dir();

struct AppFixture {
  AppFixture();
  ~AppFixture();

  platform_fake::FakeShell shell;
  runtime::Runtime runtime{2, 2};
  std::shared_ptr<MemoryStartupServices> services = std::make_shared<MemoryStartupServices>();
  App app{shell, runtime, services, nullptr, DataDir{test_data_dir()}};
  std::filesystem::path state_file;
};

}  // namespace velmorine::app::testing
