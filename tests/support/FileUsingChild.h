#pragma once
// Another instance using a file of fixed name ("$$temp.bmp"): a child forked to claim the
// file, write its own bytes to it and keep it in use until Release. Its end tells whether
// the file kept those bytes through the whole use, as the other instance's viewer needs.
// Fork it before the test installs faults or hooks of its own.

#include <memory>
#include <optional>
#include <string>

#include "core/FileIO.h"
#include "platform/base/FileUseClaim.h"
#include "tests/support/HoldingChild.h"

class TFileUsingChild {
 public:
  TFileUsingChild(const std::string& path, const std::string& bytes)
      : Child(
            [claim = Claim, path, bytes] {
              claim->emplace(path, 0);
              SaveFileBytes(path, bytes);
              return true;
            },
            [path, bytes] { return ReadFileBytes(path) == bytes ? 0 : 1; }) {}

  // True once the child holds the file and has written it; false when its claim failed.
  bool Holding() { return Child.Answer() == 'y'; }
  // Ends the use and waits for the child: true when the file was the child's own bytes
  // from its writing to the end of its use.
  bool Release() {
    Child.Release();
    return Child.ExitCode() == 0;
  }

 private:
  // The child's claim, kept until it ends.
  std::shared_ptr<std::optional<TFileUseClaim>> Claim = std::make_shared<std::optional<TFileUseClaim>>();
  THoldingChild Child;
};
