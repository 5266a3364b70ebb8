#pragma once
// Fixture networks are read from the "FixtureSim" folder by their bare file name. A file
// chosen elsewhere is first copied there, under its own name.

#include <string>

// Copies the chosen file into the "FixtureSim" folder (made when missing), replacing a
// file of the same name there whole, unless the chosen file is that file already, by file
// identity: a path through a link or ".." names the same file and is neither copied nor
// touched. Returns the bare file name the fixture loaders take. Throws EFileError when the
// chosen path names no readable file (a folder, a missing or unreadable file) or the copy
// fails; the chosen file is never changed, and a failed copy leaves the old one as it was.
std::string ImportFixtureFile(const std::string& chosenPath);
