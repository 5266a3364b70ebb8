// Compiled only so that its target builds the precompiled header (cmake/KvezoPch.cmake).
