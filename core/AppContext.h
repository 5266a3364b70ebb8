#pragma once
// The application context: one slot per data-module type in place of the global module
// pointers (Lang, Device, Main, ...). Each layer declares the slots of the modules it owns
// (a forward declaration and a TModuleRef), so the foundation never includes upward.
//
// Modules are installed in start-up order and destroyed in reverse by Reset(); tests
// install real or fake modules and get an empty context before and after each test.

#include <functional>
#include <type_traits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class TAppContext {
 public:
  static TAppContext& Instance();

  // The module of type T, or null when none is installed.
  template <class T>
  T* Get() const {
    return Slot<T>();
  }

  // Installs a module owned by the context; destroyed in reverse order of installation.
  // The slot is T's (Install<TBase>(make_unique<TDerived>())) or, when T is omitted, U's.
  template <class T = void, class U>
  U* Install(std::unique_ptr<U> module) {
    using S = std::conditional_t<std::is_void_v<T>, U, T>;
    static_assert(std::is_base_of_v<S, U>);
    U* raw = module.release();
    Slot<S>() = raw;
    Cleanups.push_back([raw] {
      if (Slot<S>() == raw) Slot<S>() = nullptr;
      delete raw;
    });
    return raw;
  }

  // Points the slot at a module owned elsewhere (a test's local object); cleared by Reset.
  template <class T>
  void Attach(T* module) {
    Slot<T>() = module;
    Cleanups.push_back([module] {
      if (Slot<T>() == module) Slot<T>() = nullptr;
    });
  }

  // Points the slot at another module for a while and returns the one it held, which the
  // caller puts back the same way; registers nothing, so it may run inside Reset.
  template <class T>
  T* Exchange(T* module) {
    return std::exchange(Slot<T>(), module);
  }

  // Destroys the owned modules in reverse order and clears every slot and flag.
  void Reset();

  // Set by the program entry when the command line is the full service mode's access code.
  bool FullServiceMode = false;

  // The power-sensor run's abort request: one for the process, as the "Abort" key and the
  // automation server share it.
  bool PowerSensorAbort = false;

  // The program's file name without extension; names its settings key.
  static constexpr const char* DefaultProgramName = "Kvezo";
  std::string ProgramName = DefaultProgramName;

 private:
  template <class T>
  static T*& Slot() {
    static T* pointer = nullptr;
    return pointer;
  }
  std::vector<std::function<void()>> Cleanups;
};

// Stands for a global module pointer: `Lang->UsesEnglish` reads the context's slot.
template <class T>
struct TModuleRef {
  T* operator->() const { return TAppContext::Instance().Get<T>(); }
  T& operator*() const { return *TAppContext::Instance().Get<T>(); }
  T* get() const { return TAppContext::Instance().Get<T>(); }
  explicit operator bool() const { return get() != nullptr; }
};
