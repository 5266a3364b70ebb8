#pragma once
// A thing the program may never reach (a form, a dialog, a printer), made by the function
// given on its first use and owned from then on, so a start that never uses it does not
// pay for building it.

#include <functional>
#include <memory>
#include <utility>

template <class T>
class TMadeOnFirstUse {
 public:
  using TMake = std::function<std::unique_ptr<T>()>;

  // Made by T's default constructor.
  TMadeOnFirstUse() : Make([] { return std::make_unique<T>(); }) {}
  explicit TMadeOnFirstUse(TMake make) : Make(std::move(make)) {}

  // The thing, made now when it was not yet. Making it is no change anyone could see, so
  // a const holder makes it too.
  T& Get() const {
    Ensure();
    return *Thing;
  }
  // Makes the thing when it was not yet; true when this call made it.
  bool Ensure() const {
    if (Thing) return false;
    Thing = Make();
    return true;
  }
  // The thing, or null before its first use.
  T* Made() const { return Thing.get(); }

 private:
  TMake Make;
  mutable std::unique_ptr<T> Thing;
};
