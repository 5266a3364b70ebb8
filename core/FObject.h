#pragma once
// The ownership tree of the measurement model. A model object knows its owner; when the
// owner is a container, the object enters the owner's child list once fully built and
// leaves it when destroyed, and a container destroys its children with itself.
//
// C++ has no hooks that run after the most derived constructor or before the first
// destructor body, so model objects are made and destroyed through one path each:
//   T* p = CreateFObject<T>(owner, ...);   // constructor, Init, AfterConstruction
//   FreeFObject(p);                        // BeforeDestruction, then the destructors
// An object held in a field rather than by a container lives in a TOwned<T>.
// Subclasses keep their destructors protected so that nothing deletes them another way.

#include <cstddef>
#include <new>
#include <utility>
#include <vector>

class TFContainer;
class TFObject;

// The polymorphic root of everything that can own a model object. Owners that are not
// model objects (a channel window) derive from it too; the owner's kind is found with
// dynamic_cast.
class TObject {
 public:
  virtual ~TObject() = default;
  // The owner's container side, without a cast: every model object asks it of its owner
  // when it is created and freed, and a cross cast walks the class tree by name.
  virtual TFContainer* AsContainer() { return nullptr; }
};

template <class T, class... Args>
T* CreateFObject(Args&&... args);
void FreeFObject(TFObject* object) noexcept;

class TFObject : public TObject {
 public:
  explicit TFObject(TObject* owner) : Owner(owner) {}
  TFObject(const TFObject&) = delete;
  TFObject& operator=(const TFObject&) = delete;

  // Not owned. When it is a container, this object is one of its children.
  TObject* Owner;

 protected:
  ~TFObject() override = default;

  // Every concrete class implements it, with an empty body as a rule.
  virtual void Init() = 0;

  // Runs once the most derived constructor has finished: registers with a container
  // owner. Subclasses that extend it call this first.
  virtual void AfterConstruction();

  // Runs before the first destructor body: leaves the owner's child list.
  virtual void BeforeDestruction();

  // Model objects live on the heap and die only through FreeFObject.
  static void* operator new(std::size_t size) { return ::operator new(size); }
  static void operator delete(void* p) noexcept { ::operator delete(p); }

 private:
  template <class T, class... Args>
  friend T* CreateFObject(Args&&... args);
  friend void FreeFObject(TFObject* object) noexcept;
  friend class TFContainer;
};

class TFContainer : public TFObject {
 public:
  explicit TFContainer(TObject* owner) : TFObject(owner) {}

  TFContainer* AsContainer() override { return this; }

  // Takes a child into the list, after BeforeAdd, at the end.
  virtual void Add(TFObject* child);
  // Takes the first entry equal to the child out of the list, keeping the order of the
  // others. A child that is not in the list changes nothing.
  virtual void Remove(TFObject* child);
  // Destroys every child, last to first; each child's owner is cleared first so that it
  // does not take itself out of the list.
  virtual void Clear();

  const std::vector<TFObject*>& Children() const { return ChildList; }
  int Count() const { return static_cast<int>(ChildList.size()); }
  // The child at a 0-based index; throws std::out_of_range beyond the list.
  TFObject* Child(int index) const { return ChildList.at(static_cast<std::size_t>(index)); }

 protected:
  // A container whose constructor threw never ran BeforeDestruction: the children it had
  // gathered are freed here instead.
  ~TFContainer() override;

  // Every concrete container implements it, with an empty body as a rule.
  virtual void BeforeAdd(TFObject* child) = 0;

  // Room in the child list for `count` children in all, when their number is known ahead.
  void ReserveChildren(std::size_t count) { ChildList.reserve(count); }
  // Gives back room in the child list that a reservation left more than half unused.
  void FitChildren() {
    if (ChildList.capacity() / 2 > ChildList.size()) ChildList.shrink_to_fit();
  }

  void BeforeDestruction() override;

 private:
  std::vector<TFObject*> ChildList;
};

// Builds a model object: the most derived constructor, then Init, then AfterConstruction.
// A constructor that throws registers nothing. When AfterConstruction throws, the object
// is destroyed again and the exception passes on.
template <class T, class... Args>
T* CreateFObject(Args&&... args) {
  T* object = new T(std::forward<Args>(args)...);
  TFObject* base = object;
  try {
    base->Init();
    base->AfterConstruction();
  } catch (...) {
    FreeFObject(base);
    throw;
  }
  return object;
}

// An owning handle for a model object held in a field (a trace's marker set): frees the
// object through FreeFObject.
template <class T>
class TOwned {
 public:
  TOwned() = default;
  explicit TOwned(T* object) : Object(object) {}
  TOwned(TOwned&& other) noexcept : Object(std::exchange(other.Object, nullptr)) {}
  TOwned& operator=(TOwned&& other) noexcept {
    if (this != &other) Reset(std::exchange(other.Object, nullptr));
    return *this;
  }
  TOwned(const TOwned&) = delete;
  TOwned& operator=(const TOwned&) = delete;
  ~TOwned() { Reset(); }

  T* get() const { return Object; }
  T* operator->() const { return Object; }
  T& operator*() const { return *Object; }
  explicit operator bool() const { return Object != nullptr; }

  void Reset(T* object = nullptr) {
    T* old = std::exchange(Object, object);
    if (old) FreeFObject(old);
  }
  T* Release() { return std::exchange(Object, nullptr); }

 private:
  T* Object = nullptr;
};

template <class T, class... Args>
TOwned<T> MakeOwned(Args&&... args) {
  return TOwned<T>(CreateFObject<T>(std::forward<Args>(args)...));
}
