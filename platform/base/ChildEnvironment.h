#pragma once
// Variables the program sets in its own environment for itself alone (the Qt dispatcher's
// choice): the programs it starts get the environment the user gave it, not these. The
// process environment itself is never changed after start-up, as other threads read it;
// what a child gets is filtered where the child is started.

#include <string>
#include <string_view>
#include <vector>

// Records that the program itself put `name` into its environment. Called where it does,
// before any other thread starts; a variable the user had set already is not recorded.
void KeepFromChildren(std::string_view name);
// Whether `name` was recorded by KeepFromChildren.
bool KeptFromChildren(std::string_view name);
// The entries ("NAME=value") of `environment` (an environ-style array ending in null) a
// child gets: all but those recorded.
std::vector<std::string> ChildEnvironment(const char* const* environment);
