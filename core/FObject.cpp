#include "core/FObject.h"

#include <algorithm>

void TFObject::AfterConstruction() {
  if (TFContainer* container = Owner ? Owner->AsContainer() : nullptr) container->Add(this);
}

void TFObject::BeforeDestruction() {
  if (TFContainer* container = Owner ? Owner->AsContainer() : nullptr) container->Remove(this);
}

void FreeFObject(TFObject* object) noexcept {
  if (!object) return;
  object->BeforeDestruction();
  delete object;
}

void TFContainer::Add(TFObject* child) {
  BeforeAdd(child);
  ChildList.push_back(child);
}

void TFContainer::Remove(TFObject* child) {
  auto it = std::find(ChildList.begin(), ChildList.end(), child);
  if (it != ChildList.end()) ChildList.erase(it);
}

void TFContainer::Clear() {
  // Each child leaves the list before it is destroyed, so a child whose destruction
  // frees a sibling (which then removes itself) never leaves a dangling entry behind.
  while (!ChildList.empty()) {
    TFObject* child = ChildList.back();
    ChildList.pop_back();
    child->Owner = nullptr;
    FreeFObject(child);
  }
}

void TFContainer::BeforeDestruction() {
  Clear();
  TFObject::BeforeDestruction();
}

TFContainer::~TFContainer() {
  // Only a container whose constructor threw gets here with children: its own virtual
  // functions are gone, so the children are freed without calling back into them.
  while (!ChildList.empty()) {
    TFObject* child = ChildList.back();
    ChildList.pop_back();
    child->Owner = nullptr;
    FreeFObject(child);
  }
}
