#pragma once
// Saving a whole file so that a crash, a full disk or a failed write never leaves the
// target half-written or deleted: the content goes to a new file in the same folder,
// which then replaces the target in one rename.

#include <string>
#include <string_view>

// Writes `content` as the whole file `path`, replacing an existing file. On failure the
// target is left as it was, no temporary file stays behind, and `error` (when given)
// receives the reason as text.
bool WriteFileAtomically(const std::string& path, std::string_view content,
                         std::string* error = nullptr);
