#include "platform/DynamicLibrary.h"

#include <dlfcn.h>

namespace {

// The loader's own description of the last failure, or a fallback when it has none.
std::string LoaderReason() {
  const char* reason = ::dlerror();
  return reason ? reason : "unknown reason";
}

}  // namespace

TDynamicLibrary::~TDynamicLibrary() {
  if (Handle) ::dlclose(Handle);
}

bool TDynamicLibrary::Open(std::string& error) {
  if (Handle) return true;
  if (FileName.empty()) {
    error = "No library name is set";
    return false;
  }
  ::dlerror();
  // Everything is resolved now, so a library that does not fit fails here instead of at
  // some later call; its symbols stay out of the global namespace.
  Handle = ::dlopen(FileName.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!Handle) {
    error = "Cannot load library \"" + FileName + "\": " + LoaderReason();
    return false;
  }
  return true;
}

void* TDynamicLibrary::Find(const char* name, std::string& error) {
  if (!Open(error)) return nullptr;
  ::dlerror();
  void* address = ::dlsym(Handle, name);
  if (!address) {
    error = "Library \"" + FileName + "\" has no entry point \"" + name + "\": " + LoaderReason();
    return nullptr;
  }
  return address;
}
