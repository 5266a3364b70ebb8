#pragma once
// Fixture networks are read from the "FixtureSim" folder by their bare file name. A file
// chosen elsewhere is first copied there, under its own name, once it was read and taken.

#include <functional>
#include <string>

// A chosen fixture file, read once, before anything is written.
struct TFixtureFile {
  std::string ChosenPath;
  std::string BareName;  // the name the fixture loaders take
  std::string Target;    // the path of that name in the "FixtureSim" folder
  std::string Bytes;     // the chosen file's contents
  // The target is another file than the chosen one and holds other bytes: taking the
  // chosen file replaces a network that may be in use under that name.
  bool ReplacesOther = false;
};

// Reads the chosen file and hands it to `take`, which reads the network it holds and
// throws to refuse it. Only a file taken is copied into the "FixtureSim" folder (made when
// missing), replacing a file of the same name there whole; a file that is the target
// already, by file identity (a path through a link or ".." names the same file), or one
// whose bytes the target holds already, is not written. Returns the bare file name the
// fixture loaders take. Throws EFileMissing when the chosen file is not there, EFileError
// when it is a folder, cannot be read or the copy fails, and what `take` throws; the
// chosen file is never changed, and a refused file or a failed copy leaves the folder as
// it was.
std::string ImportFixtureFile(const std::string& chosenPath,
                              const std::function<void(const TFixtureFile& file)>& take);
