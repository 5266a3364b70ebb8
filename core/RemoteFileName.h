#pragma once
// File names that arrive over remote control (the automation server's members and the
// bridge's file transfer). Whoever sends them is a peer on the bus or the LAN, not the
// operator, so every such name is read inside the data root and never reaches a file
// elsewhere, whatever the instrument's controllers write: Windows forms ("C:\Data\x.sta",
// "..\x") included. MapRemoteFileName's rules are pure text; ResolveRemoteFileName and
// InsideDataRoot then ask the file system, so a symbolic link in the data folder cannot
// lead a remote name out of it either.

#include <string>
#include <string_view>

struct TRemoteFileName {
  enum class TKind {
    Bare,     // neither a drive nor a folder: the caller places it (its own folder or the root)
    Mapped,   // Path is the data root followed by the name's folders and file
    Refused,  // climbs above the data root or holds a control character: nothing may be touched
  };
  TKind Kind = TKind::Refused;
  std::string Path;
  // The first control character of a name refused for holding one, else -1.
  int ControlByte = -1;

  bool Refused() const { return Kind == TKind::Refused; }
  bool Bare() const { return Kind == TKind::Bare; }
};

// "\" reads as "/"; a leading drive letter ("C:") is dropped; a name with a drive or a "/"
// counts from DataRoot, which stands for the drive, the working folder and the file
// system's root alike; empty and "." segments go; ".." takes back one segment and one
// climbing above the root is refused. A trailing "/" (a folder) is kept. A bare name comes
// back as it was; ".." alone is refused, and so is a name holding a control character
// (a byte below 0x20, or DEL): no file a client means is named so, and a newline in a name
// would break the lines of every listing and log that shows it.
TRemoteFileName MapRemoteFileName(const std::string& DataRoot, std::string_view Name);

// Why a name holding a control character is refused, in the interface's language, the name
// quoted as the user's text: Cannot use file "<name>": the name holds the control character
// \x01. The control character is named, as no screen or bus shows it.
std::string ControlCharacterRefusal(std::string_view Name, int ControlByte);

// True when `Path` (DataRoot or a path below it, as MapRemoteFileName makes them) stays
// inside the data root as the file system resolves it: every link on the way, the last
// one included, must lead to a place inside the root. The part of the path that does not
// exist yet is what an operation would create, inside the last folder that does.
bool InsideDataRoot(const std::string& DataRoot, const std::string& Path);

// MapRemoteFileName, and a mapped name whose path InsideDataRoot refuses is refused too.
// A bare name is checked as it lies in the data root itself; a caller that places it in
// another folder checks the path it makes.
TRemoteFileName ResolveRemoteFileName(const std::string& DataRoot, std::string_view Name);

// The path a name that MapRemoteFileName or ResolveRemoteFileName gave stands for: a
// mapped name's own, a bare one's in the data root itself.
std::string RemoteFilePath(const std::string& DataRoot, const TRemoteFileName& Name);

// Opens `Path` (inside DataRoot, as for InsideDataRoot) relative to the data root without
// following a link out of it: openat2 with RESOLVE_BENEATH where the kernel has it, else a
// walk over the components (also where a sandbox refuses openat2 with EPERM). The
// descriptor, or -1 with errno (EXDEV for a way out).
int OpenInsideDataRoot(const std::string& DataRoot, const std::string& Path, int Flags);

// Tests only: resolve by the component walk even where the kernel has openat2.
void UseComponentWalkForRemoteNames(bool walk);
// Tests only: openat2 fails with this errno value instead of asking the kernel (0: asks).
void AnswerOpenat2With(int error);
