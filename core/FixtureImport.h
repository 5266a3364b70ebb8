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

// The one check of every save over a file that a fixture network of the program reads by
// its name (a file of the "FixtureSim" folder, as a rule): replaced with other bytes, that
// network would change at its next read, a state recall, without the operator knowing.
// `user` names that network as the operator knows it ("channel 2, port 1, de-embedding"),
// or gives "" for none; it is asked first. `bytes` gives what the save would write, made
// only when a network reads the file. A file that is not there, or that holds those bytes
// already, may be written. Otherwise throws ESaveRefused naming the file and the user,
// before anything is written.
void RefuseSaveOverFixtureFile(const std::string& path, const std::function<std::string()>& user,
                               const std::function<std::string()>& bytes);
// The same for a removal: a file that a fixture network reads (`user` as above) throws
// ESaveRefused naming the file and that user, before anything is removed. A file that is
// not there may be "removed".
void RefuseDeleteOfFixtureFile(const std::string& path, const std::function<std::string()>& user);
