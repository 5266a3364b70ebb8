#pragma once
// Thread-local pointers whose value belongs to the stack that set it, not to the thread:
// the innermost scope of a kind (the English words a bridge call keeps, the remote-file
// root, a save's bound, the note of the member running). Work that waits on a stack of its
// own (platform/base/OwnStack.h) takes these values along when it leaves its stack and
// finds them again when it is resumed, while the frame it left and whatever runs
// meanwhile keep their own. Such stacks live on the loop thread only; on every other
// thread each value is simply the thread's.
//
// A value is declared once, at namespace scope, beside its thread_local variable:
//
//   thread_local TEnglishWords* CurrentWords = nullptr;
//   KVEZO_FOLLOWS_STACK(CurrentWords);

#include <cstddef>
#include <utility>
#include <vector>

using TStackLocalSwap = void* (*)(void*);

// Registers one value; called while the program's static objects are made.
bool RegisterStackLocal(TStackLocalSwap swap);

template <class T>
void* SwapStackLocal(T*& value, void* replacement) {
  return const_cast<void*>(static_cast<const void*>(std::exchange(value, static_cast<T*>(replacement))));
}

#define KVEZO_FOLLOWS_STACK(variable)                                                         \
  [[maybe_unused]] const bool variable##FollowsStack = RegisterStackLocal(                    \
      [](void* replacement) -> void* { return SwapStackLocal(variable, replacement); })

// How many values follow their stack.
std::size_t StackLocalCount();

// Exchanges every value with `saved` (sized on first use, nulls: a stack that has set
// nothing): what the running stack had goes into `saved`, and `saved` becomes the running
// values. Called once on entering a stack and once on leaving it, it swaps the two sets
// back and forth.
void SwapStackLocals(std::vector<void*>& saved);
