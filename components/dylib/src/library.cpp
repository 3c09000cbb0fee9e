#include <dylib/manager.hpp>

#include <dlfcn.h>

namespace velmorine::dylib {

DriverLibrary::~DriverLibrary() { ::dlclose(module_); }

// dlsym reports a missing name through dlerror; the text of the failure
// names the call, as the loader's failures do.
Result<void*, DriverError> DriverLibrary::lookup(const char* name) const {
  ::dlerror();
  void* address = ::dlsym(module_, name);
  if (address) return address;
  const char* why = ::dlerror();
  return fail(DriverError::loader(why ? "dlsym failed" : "dlsym failed, but system did not report the error"));
}

}  // namespace velmorine::dylib
