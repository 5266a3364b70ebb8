#pragma once
// A shared library opened by name at its first use and kept open, with its C entry points
// looked up by name. Failures are values with a message, never exceptions: a missing
// library is an ordinary condition on a bench (an optional instrument driver that is not
// installed), and the callers turn it into a state the operator sees.

#include <string>

class TDynamicLibrary {
 public:
  // `fileName` is passed to the dynamic loader as it stands: a bare name is searched on
  // the loader's path, a name with a "/" is a path.
  explicit TDynamicLibrary(std::string fileName) : FileName(std::move(fileName)) {}
  ~TDynamicLibrary();
  TDynamicLibrary(const TDynamicLibrary&) = delete;
  TDynamicLibrary& operator=(const TDynamicLibrary&) = delete;

  const std::string& GetFileName() const { return FileName; }
  bool IsOpen() const { return Handle != nullptr; }

  // Opens the library unless it is open already. A failed open is not remembered, so the
  // next call tries again (the operator may install the library meanwhile). On failure
  // `error` receives the file name and the loader's reason.
  bool Open(std::string& error);

  // The address of the exported symbol `name`, opening the library first when needed.
  // Null on failure, with `error` naming the library or the missing entry point.
  void* Find(const char* name, std::string& error);

 private:
  std::string FileName;
  void* Handle = nullptr;
};

// One C entry point of a library, looked up at its first use and kept. `F` is the
// function type, e.g. TDynamicFunction<int(unsigned)>.
template <class F>
class TDynamicFunction {
 public:
  TDynamicFunction(TDynamicLibrary& library, const char* name) : Library(library), Name(name) {}

  const char* GetName() const { return Name; }

  // The function, or null with `error` set when the library or the entry point is missing.
  F* Get(std::string& error) {
    if (!Pointer) Pointer = reinterpret_cast<F*>(Library.Find(Name, error));
    return Pointer;
  }

 private:
  TDynamicLibrary& Library;
  const char* Name;
  F* Pointer = nullptr;
};
