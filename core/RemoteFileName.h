#pragma once
// File names that arrive over remote control (the automation server's members and the
// bridge's file transfer). Whoever sends them is a peer on the bus or the LAN, not the
// operator, so every such name is read inside the data root and never reaches a file
// elsewhere, whatever the instrument's controllers write: Windows forms ("C:\Data\x.sta",
// "..\x") included. The rules are pure text, no file is looked at.

#include <string>
#include <string_view>

struct TRemoteFileName {
  enum class TKind {
    Bare,     // neither a drive nor a folder: the caller places it (its own folder or the root)
    Mapped,   // Path is the data root followed by the name's folders and file
    Refused,  // climbs above the data root or holds a NUL: nothing may be touched
  };
  TKind Kind = TKind::Refused;
  std::string Path;

  bool Refused() const { return Kind == TKind::Refused; }
  bool Bare() const { return Kind == TKind::Bare; }
};

// "\" reads as "/"; a leading drive letter ("C:") is dropped; a name with a drive or a "/"
// counts from DataRoot, which stands for the drive, the working folder and the file
// system's root alike; empty and "." segments go; ".." takes back one segment and one
// climbing above the root is refused. A trailing "/" (a folder) is kept. A bare name comes
// back as it was; ".." alone is refused.
TRemoteFileName MapRemoteFileName(const std::string& DataRoot, std::string_view Name);
